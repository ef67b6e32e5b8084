#pragma once

// One SQL*Plus session on the embedded database: its connection, settings, substitution
// variables, spool file and statement buffer; it reads scripts and standard input line by
// line and does what SQL*Plus does with each line.

#include "BindVariables.h"
#include "ResultPrinter.h"
#include "StatementBuffer.h"
#include "Substitution.h"

#include "embedded/storage/DataDirectory.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTextStream>
#include <memory>
#include <optional>

namespace nevdb {
class Session;
class Prepared;
class OraError;
} // namespace nevdb

namespace nevsql {

class Runner {
public:
    // `terminal` receives what the session shows, `input` is where prompts and the
    // interactive session read from (standard input).
    Runner(const nevdb::DataDirectory &directory, QTextStream &terminal, QTextStream &input,
           bool silent);
    ~Runner();

    // CONNECT's argument: "user/password[@sid] [AS SYSDBA]", "/ as sysdba", "user[@sid]"
    // (the password is asked). Prints "Connected." or the error.
    // A logon from the command line in silent mode says nothing when it succeeds, as
    // SQL*Plus -S does; CONNECT in a script says "Connected.".
    bool connect(const QString &logon, bool announce = true);
    // "@file arg ..." of the command line: the script, then what standard input says.
    void runScript(const QString &file, const QStringList &arguments);
    // Reads commands from the input until it ends or EXIT.
    void runInput();
    // Ends as EXIT does, committing unless told otherwise; the status for the program.
    int finish();
    bool exiting() const { return exiting_; }

private:
    struct Source {
        QStringList lines;
        qsizetype next = 0;
        QString folder;           // for @@ and the script's own paths
        bool interactive = false; // standard input: prompts, read as it comes
    };
    struct Command {
        const char *name;
        int shortest; // the shortest abbreviation accepted; 0: only as written ("@")
        bool oneLine; // PROMPT and REMARK: a "-" at the end is text, not a continuation
        void (*run)(Runner &runner, const QString &rest, Source &source); // null: no effect
    };
    static const Command kCommands[];
    static const Command *commandOf(const QString &line, QString *rest);
    static const Command *find(const char *name);

    bool readLine(Source &source, QString &line);
    void run(Source &source);
    void handleLine(const QString &raw, Source &source);
    bool command(const QString &line, Source &source);
    void runBuffer();
    void addVerify(int number, QString before, StatementBuffer::Outcome outcome);
    void runStatement(const QString &text, bool plsql);
    void showRows(nevdb::Prepared &rows);
    void printServerOutput();
    PageSettings pageSettings() const; // SET PAGESIZE, LINESIZE and HEADING as they stand
    void sqlError(const nevdb::OraError &e);
    void disconnect(bool commit);

    // commands
    void startScript(const QString &command, const QString &relativeTo);
    void startScriptFile(const QString &name, const QStringList &arguments,
                         const QString &relativeTo);
    void set(const QString &arguments);
    void show(const QString &arguments);
    void showErrors(QString type, QString name);
    void spool(const QString &arguments);
    void define(const QString &arguments);
    void describe(const QString &name);
    void whenever(const QString &arguments);
    void exitCommand(const QString &arguments);
    void accept(const QString &arguments);
    void column(const QString &arguments);
    void notSupported(const QString &name);
    void variable(const QString &arguments);
    void printVariables(const QString &names);

    void print(const QString &line = QString());
    QString ask(const QString &prompt);
    QString substitute(const QString &line, bool *changed = nullptr);

    const nevdb::DataDirectory &directory_;
    QTextStream &terminal_;
    QTextStream &input_;
    bool silent_;
    std::unique_ptr<nevdb::Session> session_;
    QString lastSid_;
    Substitution variables_;
    BindVariables binds_;
    StatementBuffer buffer_;
    QStringList verify_; // old/new lines of the statement being collected
    std::unique_ptr<QFile> spool_;
    std::unique_ptr<QTextStream> spoolStream_;
    int depth_ = 0; // nested scripts
    bool inScript_ = false;
    bool inComment_ = false;
    QString pendingCommand_; // a command continued with "-"

    // SET
    bool echo_ = false, heading_ = true, serverOutput_ = false, termOut_ = true, verify_on_ = true,
         timing_ = false, sqlBlankLines_ = false, autoCommit_ = false;
    struct OnOffOption {
        const char *name;
        int shortest;
        bool Runner::*setting;
    };
    static const OnOffOption kOnOffOptions[];
    int feedback_ = 6, pageSize_ = 14, lineSize_ = 80;

    // COLUMN: text widths and headings by column name
    QHash<QString, int> columnWidths_;
    QHash<QString, QString> columnHeadings_;

    // WHENEVER SQLERROR
    struct ErrorAction {
        bool exit = false;
        QString status = QStringLiteral("FAILURE"); // SUCCESS, FAILURE, WARNING, n, SQL.SQLCODE
        bool commit = false;
    } onSqlError_;
    int lastSqlCode_ = 0;

    // SHOW ERRORS without arguments: the last unit created
    QString lastUnitType_, lastUnitOwner_, lastUnitName_;

    bool exiting_ = false;
    int exitStatus_ = 0;
    bool exitCommit_ = true;
};

} // namespace nevsql
