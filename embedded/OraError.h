#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace nevdb {

// An error as Oracle reports it: "ORA-nnnnn: text". Every failure inside the engine is one
// of these; the Qt driver turns it into a QSqlError with the code as its native code.
class OraError : public std::runtime_error {
public:
    OraError(int code, const QString &text);

    int code() const { return code_; }
    const QString &text() const { return text_; }
    // "ORA-00942: table or view does not exist"
    QString message() const;

private:
    int code_;
    QString text_;
};

// "ORA-00942: table or view does not exist" from 942 and its text: the one place that writes
// the prefix.
QString oraMessage(int code, const QString &text);
// The code and text of an "ORA-nnnnn: text" message (a message of SQLite's that a function of
// the engine raised, a PL/SQL error's message); nothing for any other text.
std::optional<OraError> parseOraMessage(const QString &message);
// The text of a message without its "ORA-nnnnn: " prefix; the message itself without one.
QString withoutOraPrefix(const QString &message);

// SQLERRM(code): the message of an error number as PL/SQL gives it (Oracle's numbers are
// negative; 100 is NO_DATA_FOUND, 0 success, 1 a user-defined exception).
QString errorNumberMessage(qint64 code);

// Raises ORA-<code> with Oracle's text for that code; %1, %2 ... in the text take args.
[[noreturn]] void raise(int code, const QStringList &args = {});

// A construct the engine does not support, named in the message.
[[noreturn]] void raiseUnsupported(const QString &construct);

} // namespace nevdb
