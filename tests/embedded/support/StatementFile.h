#pragma once

// The statement files under tests/embedded/sql, read into what each step expects. A file is a
// script of statements with the rows or the error each must give:
//
//   connect SID USER/PASSWORD [sysdba]     log in (the session stays until the next connect)
//   connect error ORA-nnnnn SID USER/PW    the login must fail with that code
//   statement ok                           the next lines, up to a blank line, must run
//   statement error ORA-nnnnn              ... must fail with that code
//   ... binds A|B|NULL                     (after any of the three) values of the bind
//                                          variables in order of first appearance
//   include FILE                           the lines of FILE (beside the test) in its place
//   query                                  ... must return the rows after "----", one a line,
//                                          cells joined by "|", NULL for null
//   # comment

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace nevdb::test {

struct Step {
    enum class Kind { Connect, Statement, Query };
    Kind kind = Kind::Statement;
    QString where;         // "file.test:12", for the failure's message
    QString expectedError; // "ORA-00942" (a connect or a statement that must fail); empty: none
    // Connect
    QString sid, user, password;
    bool sysdba = false;
    // Statement, Query
    QString sql;
    QVariantList binds;
    QStringList expectedRows; // Query: cells joined by "|"
};

struct StatementFile {
    std::vector<Step> steps;
    QStringList problems; // lines that are no step, files that cannot be read
};

// Reads `fileName` in `folder` (and the files it includes).
StatementFile readStatementFile(const QString &folder, const QString &fileName);

} // namespace nevdb::test
