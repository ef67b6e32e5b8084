#pragma once

// How SQL*Plus collects a statement from lines: SQL ends with ";" at the end of a line or
// "/" alone on a line, and a blank line ends it without running it (unless SQLBLANKLINES is
// on); PL/SQL (blocks, CREATE of procedures, functions, packages, triggers, types) ends only
// with "/" alone on a line, or "." alone to end it without running. The last statement stays
// in the buffer, so that "/" alone runs it again.

#include <QString>
#include <QStringList>

namespace nevsql {

class StatementBuffer {
public:
    enum class Outcome { Collecting, Run, Discarded };

    bool collecting() const { return collecting_; }
    // Whether a line begins a PL/SQL unit or block (which only "/" ends).
    static bool startsPlsql(const QString &line);

    // The next line of the statement being collected (the first starts one).
    Outcome add(const QString &line, bool sqlBlankLines);
    // The statement to run: its lines without the ending ";" or "/".
    QString text() const { return lines_.join(QLatin1Char('\n')); }
    const QStringList &lines() const { return lines_; }
    bool isPlsql() const { return plsql_; }
    bool hasStatement() const { return !lines_.isEmpty(); }

private:
    QStringList lines_;
    bool collecting_ = false;
    bool plsql_ = false;
};

} // namespace nevsql
