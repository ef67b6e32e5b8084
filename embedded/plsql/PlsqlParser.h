#pragma once

#include "PlsqlAst.h"

#include <optional>

namespace nevdb::plsql {

// What a PL/SQL text holds: an anonymous block, or a unit for CREATE.
struct ParsedUnit {
    enum class Kind { Block, Procedure, Function, PackageSpec, PackageBody, Trigger };
    Kind kind = Kind::Block;
    bool orReplace = false;
    QString owner, name;
    std::shared_ptr<Block> block;     // anonymous block
    std::shared_ptr<Routine> routine; // procedure or function
    std::shared_ptr<Package> package; // package or package body
    std::shared_ptr<Trigger> trigger;
    QString source;        // the unit's text from its kind on (what DBA_SOURCE keeps)
    QStringList bindNames; // host variables of an anonymous block
    QList<int> bindOccurrences;
};

// Parses a block or CREATE [OR REPLACE] PROCEDURE/FUNCTION/PACKAGE [BODY]. Errors are
// ORA- errors; their line and column are given by compileError().
ParsedUnit parsePlsql(const QString &text);

// A PL/SQL compile error: the position and Oracle's PLS- text.
struct CompileError {
    int line = 0;
    int column = 0;
    QString text;
};
// The position of the last parse failure of parsePlsql on this thread.
CompileError lastCompileError();

// The columns a row trigger's text names as :NEW.column or :OLD.column (`source`: the text
// parsed into `trigger`); nothing when it may use its records otherwise (a WHEN clause, a
// record named without a field), so that every column counts.
std::optional<QSet<QString>> rowFieldsNamed(const Trigger &trigger, const QString &source);

} // namespace nevdb::plsql
