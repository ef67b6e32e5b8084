// Names checked when a stored unit is compiled: static SQL that names a table or view its
// owner cannot see makes the unit INVALID, as Oracle leaves it, with the error in DBA_ERRORS.
// Such a unit is compiled again when it is next called, so that one created before its tables
// runs once they are there.

#include "Session.h"

#include "embedded/OraError.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/plsql/PlsqlParser.h"
#include "embedded/sql/Parser.h"

#include <QScopedValueRollback>

namespace nevdb {

namespace {

struct SqlText {
    QString text;
    int line = 0;
};

void collect(const plsql::StmtList &list, std::vector<SqlText> &out);

void collect(const plsql::Block &block, std::vector<SqlText> &out) {
    for (const plsql::CursorDecl &c : block.cursors)
        out.push_back({c.query, 0});
    for (const auto &r : block.routines)
        if (r->block)
            collect(*r->block, out);
    collect(block.body, out);
    for (const plsql::Handler &h : block.handlers)
        collect(h.body, out);
}

void collect(const plsql::StmtList &list, std::vector<SqlText> &out) {
    for (const plsql::StmtPtr &s : list) {
        switch (s->kind) {
        case plsql::StmtKind::Sql:
        case plsql::StmtKind::SelectInto:
            out.push_back({s->sql, s->line});
            break;
        case plsql::StmtKind::ForCursor:
        case plsql::StmtKind::Open:
            if (!s->query.isEmpty())
                out.push_back({s->query, s->line});
            break;
        default:
            break;
        }
        for (const plsql::StmtList &branch : s->branches)
            collect(branch, out);
        collect(s->body, out);
        if (s->block)
            collect(*s->block, out);
    }
}

} // namespace

std::optional<Session::CompileFault> Session::missingRelation(const plsql::ParsedUnit &unit,
                                                              const QString &owner) {
    std::vector<SqlText> texts;
    if (unit.routine && unit.routine->block)
        collect(*unit.routine->block, texts);
    if (unit.package) {
        if (unit.package->declarations)
            collect(*unit.package->declarations, texts);
        collect(unit.package->initialization, texts);
    }
    if (unit.trigger && unit.trigger->block)
        collect(*unit.trigger->block, texts);
    if (texts.empty())
        return std::nullopt;
    // Every name SQL does not know is taken for a variable of the unit: only the tables and
    // views are checked here (columns, functions and the rest when the statement runs).
    QList<QStringList> references;
    const QScopedValueRollback<VariableResolver> resolver(
        plsql_.resolver,
        [](const QStringList &) -> std::optional<ColumnInfo> { return ColumnInfo(); });
    const QScopedValueRollback<QList<QStringList> *> referenced(plsql_.references, &references);
    const QScopedValueRollback<int> ownBinds(plsql_.ownBinds);
    const plsql::UnitOwnerGuard asOwner(*this, owner);
    for (const SqlText &t : texts) {
        // Another database's tables are looked up when the statement runs: no connection
        // is opened to compile a unit.
        if (t.text.contains(QLatin1Char('@')))
            continue;
        try {
            const std::unique_ptr<Statement> ast = parseStatement(t.text);
            plsql_.ownBinds = ast->bindCount;
            translateStatement(*ast);
        } catch (const OraError &e) {
            if (e.code() == 942)
                return CompileFault{
                    std::max(t.line, 1),
                    QStringLiteral("PL/SQL: ORA-00942: table or view does not exist")};
        } catch (...) {
            // anything else the statement meets is its error when it runs
        }
    }
    return std::nullopt;
}

} // namespace nevdb
