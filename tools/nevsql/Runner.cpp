/*
 * Runs SQL*Plus scripts and typed input against an embedded database session. run() pulls lines
 * from a Source (a script's lines or the terminal) through readLine() into handleLine().
 * handleLine() adds each line to the statement buffer, runs a SQL*Plus command that commandOf()
 * finds in kCommands, or continues a command ended with "-". Statements go through runBuffer() and
 * runStatement(), which bind variables, execute, and print rows through ResultPrinter or a
 * feedback line. All output passes through print() to the terminal and the spool file; SET,
 * COLUMN, DEFINE, VARIABLE and WHENEVER change state that later lines read, and finish() ends the
 * session and gives the exit status.
 */
#include "Runner.h"

#include "Feedback.h"
#include "ResultPrinter.h"

#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/session/Session.h"
#include "embedded/translate/Translator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>

namespace nevsql {

namespace {

// startScriptFile refuses to open a script while 20 levels are already running.
constexpr int kMaxDepth = 20; // nested scripts, as SQL*Plus allows

// A command's argument without the ";" that scripts often end it with.
QString withoutSemicolon(QString s) {
    // For example, " off;; " becomes "off".
    s = s.trimmed();
    while (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    return s.trimmed();
}

// Only matching quotes at both ends are removed: "'abc'" becomes abc, while "'abc" and a lone "'"
// stay as they are.
QString unquoted(QString s) {
    s = s.trimmed();
    if (s.size() >= 2 && ((s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\''))) ||
                          (s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))))
        return s.mid(1, s.size() - 2);
    return s;
}

// The words of a command's arguments; a file name in double quotes may hold blanks.
QStringList commandWords(const QString &arguments) {
    // For example, "\"my file.sql\" a b" gives the three words my file.sql, a and b.
    return QProcess::splitCommand(arguments);
}

// Only ON returns true; any word other than ON or OFF sets *ok false, so "yes" reads as OFF with
// an error.
bool onOff(const QString &value, bool *ok) {
    const QString v = value.toUpper();
    *ok = v == QLatin1String("ON") || v == QLatin1String("OFF");
    return v == QLatin1String("ON");
}

// Builds the type text DESCRIBE shows: NUMBER(10,2), NUMBER(10) when the scale is 0, VARCHAR2(30),
// and timestamps and intervals with their precision and scale.
QString typeText(const nevdb::ColumnInfo &c) {
    if (c.dataType == QLatin1String("NUMBER")) {
        if (c.precision > 0 && c.scale > 0)
            return QStringLiteral("NUMBER(%1,%2)").arg(c.precision).arg(c.scale);
        if (c.precision > 0)
            return QStringLiteral("NUMBER(%1)").arg(c.precision);
        return QStringLiteral("NUMBER");
    }
    if ((c.dataType == QLatin1String("VARCHAR2") || c.dataType == QLatin1String("CHAR") ||
         c.dataType == QLatin1String("RAW")) &&
        c.length > 0)
        return QStringLiteral("%1(%2)").arg(c.dataType).arg(c.length);
    if (nevdb::isTimestampType(c))
        return QStringLiteral("TIMESTAMP(%1)").arg(c.scale);
    if (nevdb::isYearMonthType(c))
        return QStringLiteral("INTERVAL YEAR(%1) TO MONTH").arg(c.precision);
    if (nevdb::isIntervalType(c))
        return QStringLiteral("INTERVAL DAY(%1) TO SECOND(%2)").arg(c.precision).arg(c.scale);
    return c.dataType;
}

} // namespace

// Every SQL*Plus command nevsql knows: its name, the shortest abbreviation SQL*Plus accepts
// (CONN for CONNECT; 0: only by its sign, "@" and "@@"), whether a "-" at its end is its own
// text rather than a continuation (PROMPT, REMARK) and what it does with the rest of its
// line. A command without an action (TTITLE, BTITLE, BREAK, COMPUTE, PAUSE) changes only how a
// report looks; it is accepted and has no effect.
const Runner::Command Runner::kCommands[] = {
    {"@", 0, false,
     [](Runner &r, const QString &rest, Source &) { r.startScript(rest, QDir::currentPath()); }},
    {"@@", 0, false,
     [](Runner &r, const QString &rest, Source &source) {
         // A script run from the terminal has no folder, so "@@" then resolves against the current
         // directory, like "@".
         r.startScript(rest, source.folder.isEmpty() ? QDir::currentPath() : source.folder);
     }},
    {"ACCEPT", 3, false, [](Runner &r, const QString &rest, Source &) { r.accept(rest); }},
    {"BREAK", 3, false, nullptr},
    {"BTITLE", 3, false, nullptr},
    {"CLEAR", 2, false,
     [](Runner &r, const QString &rest, Source &) {
         // Any argument starting with COL (COL, COLUMNS) drops every COLUMN width and heading;
         // other CLEAR targets do nothing.
         if (rest.trimmed().toUpper().startsWith(QLatin1String("COL"))) {
             r.columnWidths_.clear();
             r.columnHeadings_.clear();
         }
     }},
    {"COLUMN", 3, false,
     [](Runner &r, const QString &rest, Source &) { r.column(withoutSemicolon(rest)); }},
    {"COMPUTE", 4, false, nullptr},
    {"CONNECT", 4, false, [](Runner &r, const QString &rest, Source &) { r.connect(rest); }},
    {"DEFINE", 3, false, [](Runner &r, const QString &rest, Source &) { r.define(rest.trimmed()); }},
    {"DESCRIBE", 4, false,
     [](Runner &r, const QString &rest, Source &) { r.describe(withoutSemicolon(rest)); }},
    {"DISCONNECT", 4, false,
     [](Runner &r, const QString &, Source &) {
         // Disconnecting commits the open transaction. Without a session nothing is printed.
         if (r.session_) {
             r.disconnect(true);
             r.print(QStringLiteral("Disconnected."));
         }
     }},
    {"EXECUTE", 4, false,
     [](Runner &r, const QString &rest, Source &) {
         // For example, "EXECUTE p(1);" runs "BEGIN p(1); END;" as PL/SQL, so AUTOCOMMIT does not
         // commit after it.
         r.runStatement(QStringLiteral("BEGIN ") + withoutSemicolon(rest) +
                            QStringLiteral("; END;"),
                        true);
     }},
    {"EXIT", 4, false,
     [](Runner &r, const QString &rest, Source &) { r.exitCommand(withoutSemicolon(rest)); }},
    {"HOST", 2, false,
     [](Runner &r, const QString &, Source &) {
         r.print(QStringLiteral("SP2-0738: Restricted command \"HOST\" not available"));
     }},
    {"PASSWORD", 5, false,
     [](Runner &r, const QString &, Source &) { r.notSupported(QStringLiteral("password")); }},
    {"PAUSE", 3, false, nullptr},
    {"PRINT", 3, false,
     [](Runner &r, const QString &rest, Source &) { r.printVariables(withoutSemicolon(rest)); }},
    {"PROMPT", 3, true, [](Runner &r, const QString &rest, Source &) { r.print(rest); }},
    {"QUIT", 4, false,
     [](Runner &r, const QString &rest, Source &) { r.exitCommand(withoutSemicolon(rest)); }},
    {"REMARK", 3, true, nullptr},
    {"SET", 3, false, [](Runner &r, const QString &rest, Source &) { r.set(withoutSemicolon(rest)); }},
    {"SHOW", 3, false,
     [](Runner &r, const QString &rest, Source &) { r.show(withoutSemicolon(rest)); }},
    {"SPOOL", 3, false,
     [](Runner &r, const QString &rest, Source &) { r.spool(withoutSemicolon(rest)); }},
    {"START", 3, false,
     [](Runner &r, const QString &rest, Source &) { r.startScript(rest, QDir::currentPath()); }},
    {"TTITLE", 3, false, nullptr},
    {"UNDEFINE", 5, false,
     [](Runner &r, const QString &rest, Source &) {
         // Several names separated by blanks may be undefined at once.
         for (const QString &v :
              withoutSemicolon(rest).split(QLatin1Char(' '), Qt::SkipEmptyParts))
             r.variables_.undefine(v);
     }},
    {"VARIABLE", 3, false,
     [](Runner &r, const QString &rest, Source &) { r.variable(withoutSemicolon(rest)); }},
    {"WHENEVER", 8, false,
     [](Runner &r, const QString &rest, Source &) { r.whenever(withoutSemicolon(rest)); }},
};

void Runner::notSupported(const QString &name) {
    print(QStringLiteral("SP2-0734: command \"%1\" is not supported here").arg(name));
}

namespace {
// Whether a statement may name bind variables: a ":" before a letter, outside quotes.
bool mayNameBinds(const QString &text) {
    // Tracks whether the scan is inside '...' or "..." so that a colon in a literal does not
    // count. "select ':x' from dual" gives false, while "a := :x" gives true because ":=" is
    // followed by "=" and not a letter.
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(':') && i + 1 < text.size() && text[i + 1].isLetter()) {
            return true;
        }
    }
    return false;
}

QString notDeclared(const QString &name) {
    return QStringLiteral("SP2-0552: Bind variable \"%1\" not declared.").arg(name.toUpper());
}
} // namespace

// VARIABLE name type declares; VARIABLE name and VARIABLE alone list.
void Runner::variable(const QString &arguments) {
    // The text is split at the first blank: "n number" declares, "n" lists one variable and an
    // empty text lists them all.
    const QString text = arguments.trimmed();
    const qsizetype blank = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    const QString name = blank < 0 ? text : text.left(blank);
    const QString type = blank < 0 ? QString() : text.mid(blank).trimmed();
    if (!type.isEmpty()) {
        if (const QString problem = binds_.declare(name, type); !problem.isEmpty())
            print(problem);
        return;
    }
    auto list = [this](const QString &variable, const BindVariable &v) {
        print(QStringLiteral("variable   ") + variable);
        print(QStringLiteral("datatype   ") + v.type);
    };
    if (!name.isEmpty()) {
        if (const BindVariable *v = binds_.find(name))
            list(name.toUpper(), *v);
        else
            print(notDeclared(name));
        return;
    }
    if (binds_.all().isEmpty()) {
        print(QStringLiteral("SP2-0568: No bind variables declared."));
        return;
    }
    bool first = true;
    // Variables are listed in upper-case name order, with a blank line between entries.
    for (auto it = binds_.all().cbegin(); it != binds_.all().cend(); ++it) {
        if (!first)
            print();
        first = false;
        list(it.key(), it.value());
    }
}

// PRINT [name ...]: each variable as a one-row result under its name; all of them without
// names.
void Runner::printVariables(const QString &names) {
    // Without names, every declared variable is printed in upper-case name order.
    QStringList wanted = names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (wanted.isEmpty()) {
        wanted = binds_.all().keys();
        if (wanted.isEmpty()) {
            print(QStringLiteral("SP2-0568: No bind variables declared."));
            return;
        }
    }
    const PageSettings settings = pageSettings();
    for (const QString &name : std::as_const(wanted)) {
        const BindVariable *v = binds_.find(name);
        if (!v) {
            print(notDeclared(name));
            continue;
        }
        // A number variable gets a 10-wide NUMBER layout. A text variable passes its base type and
        // width, so VARCHAR2(30) prints 30 wide, and a CLOB, whose width is 0, prints 80 wide.
        const ColumnLayout layout = ResultPrinter::layoutFor(
            name.toUpper(),
            v->number ? QStringLiteral("NUMBER") : v->type.section(QLatin1Char('('), 0, 0),
            v->width, 0, settings);
        const QString value = v->value.isNull() ? QString()
                              : v->number       ? nevdb::numberText(v->value.toDouble())
                                                : v->value.toString();
        // Index 0 starts a page, so each variable gets its own heading and dashes whenever the
        // page size is not 0.
        for (const QString &line : ResultPrinter({layout}, settings).row(0, {value}))
            print(line);
        print();
    }
}

// The command a line begins with and the rest of the line; null when the line is SQL.
const Runner::Command *Runner::commandOf(const QString &line, QString *rest) {
    const QString trimmed = line.trimmed();
    // "@@file" is checked through its first two characters, so it is never taken for "@" followed
    // by "@file".
    if (trimmed.startsWith(QLatin1Char('@'))) {
        const bool twice = trimmed.startsWith(QLatin1String("@@"));
        *rest = trimmed.mid(twice ? 2 : 1).trimmed();
        return find(twice ? "@@" : "@");
    }
    qsizetype end = 0;
    while (end < trimmed.size() && !trimmed[end].isSpace())
        ++end;
    if (end == 0 || end > 12) // no command is longer
        return nullptr;
    // Asked of every line outside a statement: the word is compared without being copied, and
    // the arguments are taken only for a command.
    QStringView word = QStringView(trimmed).left(end);
    // For example, "exit;" is recognised as EXIT with no arguments.
    const bool endsStatement = word.endsWith(QLatin1Char(';')); // "exit;", "show errors;"
    if (endsStatement)
        word.chop(1);
    if (word.isEmpty())
        return nullptr;
    const QChar first = word.front().toUpper();
    for (const Command &c : kCommands) {
        // Entries reached only by their sign (shortest 0) are skipped, as are words shorter than
        // the entry's abbreviation: "CON" is not CONNECT, because its shortest form is "CONN".
        if (c.shortest == 0 || word.size() < c.shortest || QLatin1Char(c.name[0]) != first)
            continue;
        const QLatin1String name(c.name);
        // The word must be a prefix of the full name in any case: "desc" finds DESCRIBE, but
        // "DESCRIBES" finds nothing. The first matching entry in the table wins.
        if (!name.startsWith(word, Qt::CaseInsensitive))
            continue;
        // For example, "SET TRANSACTION READ ONLY" returns null below and goes to the buffer as
        // SQL.
        const QString arguments = endsStatement ? QString() : trimmed.mid(end).trimmed();
        // SET CONSTRAINT, SET TRANSACTION and SET ROLE are SQL.
        if (name == QLatin1String("SET") &&
            QRegularExpression(QStringLiteral(R"(^(CONSTRAINTS?|TRANSACTION|ROLE)\b)"),
                               QRegularExpression::CaseInsensitiveOption)
                .match(arguments)
                .hasMatch())
            return nullptr;
        *rest = arguments.trimmed();
        return &c;
    }
    return nullptr;
}

// Only an exact, case-sensitive name matches; it is used for "@", "@@" and REMARK.
const Runner::Command *Runner::find(const char *name) {
    for (const Command &c : kCommands)
        if (qstrcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

Runner::Runner(const nevdb::DataDirectory &directory, QTextStream &terminal, QTextStream &input,
               bool silent)
    : directory_(directory), terminal_(terminal), input_(input), silent_(silent) {
    // This SID is used when CONNECT names no "@sid"; each later successful connect replaces it.
    lastSid_ = qEnvironmentVariable("ORACLE_SID");
}

Runner::~Runner() = default;

// Output is flushed before input is read and at the end, not line by line.
void Runner::print(const QString &line) {
    // TERMOUT OFF silences the terminal only while a script runs; typed commands always print. The
    // spool file gets every line either way.
    if (termOut_ || !inScript_)
        terminal_ << line << '\n';
    if (spoolStream_)
        *spoolStream_ << line << '\n';
}

QString Runner::ask(const QString &prompt) {
    // The prompt is flushed so that it shows before the program waits for input. At the end of
    // input the answer is an empty string.
    terminal_ << prompt;
    terminal_.flush();
    QString answer;
    if (!input_.readLineInto(&answer))
        return QString();
    return answer;
}

QString Runner::substitute(const QString &line, bool *changed) {
    return variables_.apply(
        line,
        [this](const QString &name) {
            // For example, "&Table" prompts "Enter value for table: ".
            return ask(QStringLiteral("Enter value for %1: ").arg(name.toLower()));
        },
        changed);
}

// ---- connecting ----

bool Runner::connect(const QString &logonText, bool announce) {
    QString logon = withoutSemicolon(logonText);
    nevdb::ConnectOptions options;
    static const QRegularExpression asRole(QStringLiteral(R"(\s+AS\s+(SYSDBA|SYSOPER)\s*$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // A trailing "AS SYSDBA" or "AS SYSOPER" is removed before the rest is parsed, and either one
    // sets sysdba.
    if (const QRegularExpressionMatch m = asRole.match(logon); m.hasMatch()) {
        options.sysdba = true;
        logon = logon.left(m.capturedStart()).trimmed();
    }
    QString credentials = logon;
    QString sid = lastSid_;
    // The last "@" splits credentials from the SID, so "scott/tiger@orcl" gives credentials
    // "scott/tiger" and SID "orcl".
    if (const qsizetype at = logon.lastIndexOf(QLatin1Char('@')); at >= 0) {
        credentials = logon.left(at);
        sid = logon.mid(at + 1).trimmed();
    }
    const qsizetype slash = credentials.indexOf(QLatin1Char('/'));
    options.user = (slash >= 0 ? credentials.left(slash) : credentials).trimmed();
    options.password = slash >= 0 ? credentials.mid(slash + 1) : QString();
    // "/ as sysdba" connects as SYS without a password. A user named without a slash gets asked
    // for the password.
    if (options.user.isEmpty() && slash >= 0 && options.sysdba) {
        // "/ as sysdba": the operating system's user owns the database files
        options.user = QStringLiteral("SYS");
        options.trusted = true;
    } else if (slash < 0) {
        options.password = ask(QStringLiteral("Enter password: "));
    }
    options.user = unquoted(options.user);
    options.password = unquoted(options.password);
    // Any domain after the first "." and any path before the last "/" are dropped, then the rest
    // is upper-cased: "srv/orcl.local" gives ORCL.
    options.sid = sid.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('/'), -1).toUpper();
    options.program = QStringLiteral("nevsql");
    // The old session is committed and closed before the new one is tried, so after a failed
    // connect no session remains.
    disconnect(true);
    try {
        session_ = std::make_unique<nevdb::Session>(directory_, options);
        // The SID is remembered only when the session opened.
        lastSid_ = options.sid;
        if (announce)
            print(QStringLiteral("Connected."));
        return true;
    } catch (const nevdb::OraError &e) {
        print(QStringLiteral("ERROR:"));
        print(e.message());
        print();
        return false;
    }
}

void Runner::disconnect(bool commit) {
    if (!session_)
        return;
    // A failing commit or rollback is printed, and the session is dropped anyway.
    try {
        if (commit)
            session_->commit();
        else
            session_->rollback();
    } catch (const nevdb::OraError &e) {
        print(e.message());
    }
    session_.reset();
}

// ---- reading ----

bool Runner::readLine(Source &source, QString &line) {
    // A script's lines are taken by index with no prompt; past the last line the script ends.
    if (!source.interactive) {
        if (source.next >= source.lines.size())
            return false;
        line = source.lines[source.next++];
        return true;
    }
    // While a statement is collecting, the prompt is the next line number right-aligned in 3
    // characters plus two blanks, for example "  2  ".
    if (!silent_)
        terminal_ << (buffer_.collecting()
                          ? QStringLiteral("%1  ").arg(buffer_.lines().size() + 1, 3)
                          : QStringLiteral("SQL> "));
    terminal_.flush();
    // The spool file is flushed too, so it is complete up to the prompt while the program waits
    // for input.
    if (spoolStream_)
        spoolStream_->flush();
    return input_.readLineInto(&line);
}

void Runner::run(Source &source) {
    QString line;
    // exiting_ is never cleared, so an EXIT inside a nested script also ends every script that
    // called it and the terminal loop.
    while (!exiting_ && readLine(source, line))
        handleLine(line, source);
}

void Runner::runScript(const QString &file, const QStringList &arguments) {
    // The file name is taken as given, not split at blanks.
    startScriptFile(file, arguments, QDir::currentPath()); // one word, blanks and all
}

void Runner::runInput() {
    Source source;
    source.interactive = true;
    run(source);
}

void Runner::startScript(const QString &command, const QString &relativeTo) {
    // "@file arguments": a name in double quotes may hold blanks.
    QStringList words = commandWords(withoutSemicolon(command));
    // "@" or START with nothing after it prints SP2-1506 and runs nothing.
    if (words.isEmpty()) {
        print(QStringLiteral("SP2-1506: START, @ or @@ command has no arguments"));
        return;
    }
    const QString file = words.takeFirst();
    for (QString &w : words)
        w = unquoted(w);
    startScriptFile(file, words, relativeTo);
}

void Runner::startScriptFile(const QString &name, const QStringList &arguments,
                             const QString &relativeTo) {
    QString path = unquoted(name);
    // A name without a suffix gets ".sql", so "setup" opens setup.sql. A relative path is resolved
    // against relativeTo: the current directory, or the calling script's folder for "@@".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".sql");
    if (QFileInfo(path).isRelative())
        path = QDir(relativeTo).filePath(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        print(QStringLiteral("SP2-0310: unable to open file \"%1\"").arg(name));
        return;
    }
    // The depth is checked after the file opened, so a missing file reports SP2-0310 even past the
    // limit.
    if (depth_ >= kMaxDepth) {
        print(QStringLiteral("SP2-0309: SQL*Plus command procedures may only be nested to a "
                             "depth of %1.")
                  .arg(kMaxDepth));
        return;
    }
    // The arguments become the substitution variables &1, &2 and so on, and they stay defined
    // after the script ends.
    for (int i = 0; i < arguments.size(); ++i)
        variables_.define(QString::number(i + 1), arguments[i]);
    Source source;
    // Kept as an absolute path so that "@@" inside this script finds files next to it.
    source.folder = QFileInfo(path).absolutePath();
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    source.lines = text.split(QLatin1Char('\n'));
    // A final newline would leave an empty last line, so that line is dropped.
    if (!source.lines.isEmpty() && source.lines.last().isEmpty())
        source.lines.removeLast();
    ++depth_;
    // The previous flag is restored rather than cleared, so that the end of a nested script leaves
    // the outer script still counted as a script for TERMOUT.
    const bool wasInScript = inScript_;
    inScript_ = true;
    run(source);
    inScript_ = wasInScript;
    --depth_;
}

void Runner::handleLine(const QString &raw, Source &source) {
    // With ECHO ON, a script's lines are shown with the prompt the terminal would have shown.
    if (echo_ && !source.interactive)
        print((buffer_.collecting() ? QStringLiteral("%1  ").arg(buffer_.lines().size() + 1, 3)
                                    : QStringLiteral("SQL> ")) +
              raw);
    // While a statement is collecting, every line goes to the buffer after substitution; command
    // words are not looked for inside a statement.
    if (buffer_.collecting()) {
        bool changed = false;
        const QString line = substitute(raw, &changed);
        const int number = int(buffer_.lines().size()) + 1;
        const StatementBuffer::Outcome outcome = buffer_.add(line, sqlBlankLines_);
        // VERIFY lines are collected for each line that substitution changed and are printed just
        // before the statement runs.
        if (changed && verify_on_)
            addVerify(number, raw, outcome);
        switch (outcome) {
        case StatementBuffer::Outcome::Run:
            runBuffer();
            break;
        // A discarded statement drops the VERIFY lines it had gathered.
        case StatementBuffer::Outcome::Discarded:
            verify_.clear();
            break;
        case StatementBuffer::Outcome::Collecting:
            break;
        }
        return;
    }
    // The stored text keeps its blank before the "-", so "COLUMN x -" followed by "FORMAT A10"
    // becomes "COLUMN x FORMAT A10". Another "-" at the end keeps the command waiting.
    if (!pendingCommand_.isEmpty()) { // a command continued with "-"
        QString joined = pendingCommand_ + raw.trimmed();
        pendingCommand_.clear();
        if (joined.endsWith(QLatin1Char('-'))) {
            pendingCommand_ = joined.chopped(1);
            return;
        }
        command(substitute(joined), source);
        return;
    }
    const QString trimmed = raw.trimmed();
    if (inComment_) {
        if (trimmed.contains(QLatin1String("*/")))
            inComment_ = false;
        return;
    }
    // Outside a statement, blank lines, "--" comments and a lone "." are ignored.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--")) ||
        trimmed == QLatin1String("."))
        return;
    if (trimmed.startsWith(QLatin1String("/*"))) {
        // A comment that opens and closes on one line is skipped without entering comment mode.
        inComment_ = !trimmed.mid(2).contains(QLatin1String("*/"));
        return;
    }
    if (trimmed == QLatin1String("/")) { // runs the buffer again
        if (buffer_.hasStatement())
            runBuffer();
        else
            print(QStringLiteral("SP2-0103: Nothing in SQL buffer to run."));
        return;
    }
    QString rest;
    if (const Command *c = commandOf(raw, &rest)) {
        // Continuation needs " -", a blank before the dash. PROMPT and REMARK keep a trailing "-"
        // as text.
        if (!c->oneLine && trimmed.endsWith(QLatin1String(" -"))) {
            pendingCommand_ = trimmed.chopped(1);
            return;
        }
        // A remark is not substituted: it may mention "&" in words.
        command(c == find("REMARK") ? raw : substitute(raw), source);
        return;
    }
    bool changed = false;
    const QString line = substitute(raw, &changed);
    // A new statement starts, so VERIFY lines from an earlier one are dropped and this line is
    // number 1.
    verify_.clear();
    const StatementBuffer::Outcome outcome = buffer_.add(line, sqlBlankLines_);
    if (changed && verify_on_)
        addVerify(1, raw, outcome);
    if (outcome == StatementBuffer::Outcome::Run)
        runBuffer();
}

// VERIFY's "old" and "new" lines show the line as the buffer keeps it, without the ";" that
// ended the statement.
void Runner::addVerify(int number, QString before, StatementBuffer::Outcome outcome) {
    // Only the line that ends a SQL statement loses its ";"; a PL/SQL block keeps it. For example,
    // "select &c from t;" is shown as "old   1: select &c from t".
    if (outcome == StatementBuffer::Outcome::Run && !buffer_.isPlsql()) {
        before = before.trimmed();
        if (before.endsWith(QLatin1Char(';')))
            before.chop(1);
    }
    verify_ << QStringLiteral("old %1: %2").arg(number, 3).arg(before)
            << QStringLiteral("new %1: %2").arg(number, 3).arg(buffer_.lines().value(number - 1));
}

// ---- statements ----

void Runner::runBuffer() {
    // The buffer is left as it is, so a later "/" runs the same statement again.
    for (const QString &v : std::as_const(verify_))
        print(v);
    verify_.clear();
    runStatement(buffer_.text(), buffer_.isPlsql());
}

void Runner::runStatement(const QString &text, bool plsql) {
    // Without a session nothing runs; VERIFY lines have already been printed by runBuffer.
    if (!session_) {
        print(QStringLiteral("SP2-0640: Not connected"));
        return;
    }
    // Captures the unit type, an optional owner and the name, which SHOW ERRORS with no arguments
    // uses later. For example, "create or replace package body app.pkg is" gives PACKAGE BODY, APP
    // and PKG.
    static const QRegularExpression unit(
        QStringLiteral(
            R"re(^\s*CREATE\s+(?:OR\s+REPLACE\s+)?(?:(?:NO\s+)?FORCE\s+)?(?:(?:NON)?EDITIONABLE\s+)?(PACKAGE\s+BODY|TYPE\s+BODY|PROCEDURE|FUNCTION|PACKAGE|TRIGGER|TYPE|VIEW)\s+(?:"?([\w$#]+)"?\s*\.\s*)?"?([\w$#]+)"?)re"),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern is tried only on text that begins with CREATE.
    const bool creates = text.trimmed().startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive);
    const QRegularExpressionMatch created = creates ? unit.match(text) : QRegularExpressionMatch();
    QElapsedTimer timer;
    timer.start();
    try {
        std::unique_ptr<nevdb::Prepared> p;
        // Only a statement that seems to name ":x" is prepared for binds. Values are passed in the
        // order of bindNames(), and one undeclared name prints SP2-0552 and nothing runs.
        if (mayNameBinds(text)) {
            // Bind variables: their values in, and what a block set in them back out.
            p = session_->prepare(text);
            QVariantList values;
            for (const QString &name : p->bindNames()) {
                const BindVariable *v = binds_.find(name);
                if (!v) {
                    print(notDeclared(name));
                    return;
                }
                values.append(v->value);
            }
            session_->execute(*p, values);
            // Values a block set are copied back by position into the variables of the same names.
            for (qsizetype i = 0; i < p->outValues().size() && i < p->bindNames().size(); ++i)
                binds_.set(p->bindNames()[i], p->outValues()[i]);
        } else {
            p = session_->execute(text);
        }
        if (p->isQuery()) {
            showRows(*p);
        } else {
            // The unit is remembered only when its CREATE succeeded.
            if (created.hasMatch()) {
                lastUnitType_ = created.captured(1).toUpper().simplified();
                lastUnitOwner_ = created.captured(2).toUpper();
                lastUnitName_ = created.captured(3).toUpper();
            }
            // What a block wrote comes before its feedback line, as SQL*Plus shows it.
            printServerOutput();
            const QString warning = session_->takeCompileWarning();
            // A compile warning is shown even with FEEDBACK OFF, and it takes the place of the
            // feedback line.
            if (feedback_ > 0 || !warning.isEmpty()) {
                print();
                print(warning.isEmpty() ? feedbackFor(text, p->rowsAffected())
                                        : QStringLiteral("Warning: ") + warning);
                print();
            }
            // AUTOCOMMIT applies only to statements that are not PL/SQL and left a transaction
            // open.
            if (autoCommit_ && !plsql && session_->inTransaction())
                session_->commit();
        }
        // Reset only after success; EXIT SQL.SQLCODE reads it.
        lastSqlCode_ = 0;
    } catch (const nevdb::OraError &e) {
        sqlError(e);
    }
    // This call prints the output a failing statement left, after its error; after a success the
    // earlier call has already taken the output.
    printServerOutput();
    // The last digit is chopped, so the time shows hundredths: 1234 ms prints as "00:00:01.23".
    if (timing_)
        print(QStringLiteral("Elapsed: ") + QTime(0, 0)
                                                .addMSecs(int(timer.elapsed()))
                                                .toString(QStringLiteral("hh:mm:ss.zzz"))
                                                .chopped(1));
}

// DBMS_OUTPUT's lines, taken from the session whether shown or not (SET SERVEROUTPUT OFF
// drops them, as SQL*Plus does).
void Runner::printServerOutput() {
    const QStringList output = session_ ? session_->takeOutput() : QStringList();
    if (serverOutput_)
        for (const QString &line : output)
            print(line);
}

PageSettings Runner::pageSettings() const {
    PageSettings settings;
    settings.pageSize = pageSize_;
    settings.lineSize = lineSize_;
    settings.heading = heading_;
    return settings;
}

void Runner::showRows(nevdb::Prepared &p) {
    const PageSettings settings = pageSettings();
    const QString dateFormat = session_->dateFormat();
    const QString timestampFormat = session_->timestampFormat();
    // A date with a two-digit day and month and a late time, so that every numeric field of the
    // format is as wide as it gets.
    const QDateTime wide(QDate(2000, 12, 30), QTime(23, 59, 59));
    const int dateWidth = int(nevdb::formatDate(wide, dateFormat).size());
    // Timestamps and intervals are as wide as their text: its fraction has the type's digits.
    const auto fractionDigits = [](const nevdb::ColumnInfo &type) {
        // A negative scale counts as no fraction digits.
        return std::max(type.scale, 0);
    };
    std::vector<ColumnLayout> layouts;
    for (const nevdb::ResultColumn &c : p.columns()) {
        const QString key = c.name.toUpper();
        int length = c.type.length;
        // Timestamp and interval widths are measured by formatting a sample value of the column's
        // type.
        if (nevdb::isTimestampType(c.type))
            length =
                int(nevdb::formatDate(wide, timestampFormat, 0, fractionDigits(c.type)).size());
        else if (nevdb::isIntervalType(c.type))
            length = int(nevdb::intervalText(0, nevdb::isYearMonthType(c.type),
                                             std::max(c.type.precision, 0), fractionDigits(c.type))
                             .size());
        // A COLUMN HEADING replaces the name, matched by the upper-case column name.
        ColumnLayout layout = ResultPrinter::layoutFor(
            columnHeadings_.value(key, c.name), c.type.dataType, length, dateWidth, settings);
        // FORMAT An applies to text columns only and sets the width even above the line size
        // (COLUMN allows up to 32767).
        if (columnWidths_.contains(key) && !layout.number) { // COLUMN ... FORMAT An
            layout.width = columnWidths_.value(key);
            // the whole heading, cut to the new width (not to the column's own)
            layout.heading = columnHeadings_.value(key, c.name).left(layout.width);
        }
        layouts.push_back(layout);
    }
    const ResultPrinter printer(layouts, settings);
    int rows = 0;
    while (p.next()) {
        QStringList values;
        for (int i = 0; i < int(layouts.size()); ++i) {
            const QVariant v = p.value(i);
            const nevdb::ColumnInfo &type = p.columns()[size_t(i)].type;
            // A null is an empty cell, whatever the column's type.
            if (v.isNull())
                values.append(QString());
            else if (nevdb::isTimestampType(type)) {
                // Timestamps are parsed from the stored text to keep their nanoseconds. If that
                // fails, the value's own text is shown.
                const std::optional<nevdb::Timestamp> ts =
                    nevdb::parseTimestampText(p.stored(i).toString());
                values.append(
                    ts ? nevdb::formatDate(ts->at, timestampFormat, ts->nanos, fractionDigits(type))
                       : v.toString());
            } else if (v.typeId() == QMetaType::QDateTime)
                values.append(nevdb::formatDate(v.toDateTime(), dateFormat));
            else if (v.typeId() == QMetaType::Double)
                values.append(nevdb::numberText(v.toDouble()));
            else
                values.append(v.toString());
        }
        // The row counter starts at 0, so the first row always begins a page.
        for (const QString &line : printer.row(rows, values))
            print(line);
        ++rows;
    }
    // With FEEDBACK ON (1) any rows are counted. With SET FEEDBACK 5, three rows print no count,
    // while zero rows print "no rows selected" whenever feedback is on.
    if (rows == 0) {
        if (feedback_ > 0) {
            print();
            print(rowsSelected(0));
        }
    } else if (feedback_ > 0 && rows >= feedback_) {
        print();
        print(rowsSelected(rows));
    }
    // A blank line always follows a query's output.
    print();
}

void Runner::sqlError(const nevdb::OraError &e) {
    // The code is kept for EXIT SQL.SQLCODE.
    lastSqlCode_ = e.code();
    print(QStringLiteral("ERROR at line 1:"));
    for (const QString &line : e.message().split(QLatin1Char('\n')))
        print(line);
    print();
    // With WHENEVER SQLERROR EXIT, the run loops stop after this line. "SQL.SQLCODE" exits with
    // the error's code, and any other text exits with its toInt value, which is 0 for a word that
    // is not a number.
    if (onSqlError_.exit) {
        exitCommit_ = onSqlError_.commit;
        const QString s = onSqlError_.status;
        exitStatus_ = s == QLatin1String("SUCCESS")       ? 0
                      : s == QLatin1String("FAILURE")     ? 1
                      : s == QLatin1String("WARNING")     ? 2
                      : s == QLatin1String("SQL.SQLCODE") ? e.code()
                                                          : s.toInt();
        exiting_ = true;
    }
}

// ---- commands ----

bool Runner::command(const QString &line, Source &source) {
    QString rest;
    const Command *c = commandOf(line, &rest);
    if (!c)
        return false;
    // A command without an action (TTITLE, BREAK and the like) is still recognised and simply does
    // nothing.
    if (c->run)
        c->run(*this, rest, source);
    return true;
}

// The SET options that are ON or OFF and nothing more, with their shortest abbreviations.
const Runner::OnOffOption Runner::kOnOffOptions[] = {
    {"ECHO", 3, &Runner::echo_},
    {"HEADING", 3, &Runner::heading_},
    {"TERMOUT", 4, &Runner::termOut_},
    {"VERIFY", 3, &Runner::verify_on_},
    {"TIMING", 4, &Runner::timing_},
    {"SQLBLANKLINES", 5, &Runner::sqlBlankLines_},
    {"AUTOCOMMIT", 4, &Runner::autoCommit_},
};

namespace {
// How a report looks, or other settings without meaning here: accepted and left alone.
const QStringList kIgnoredOptions = {
    "TRIMSPOOL", "TRIMS",     "TRIMOUT", "TRIMO",         "LONG",      "NEWPAGE",  "NEWP",
    "TAB",       "WRAP",      "WRA",     "ARRAYSIZE",     "ARRAY",     "NUMWIDTH", "NUMW",
    "COLSEP",    "SHOWMODE",  "HEADSEP", "LONGCHUNKSIZE", "SQLPROMPT", "ESCAPE",   "CONCAT",
    "EMBEDDED",  "UNDERLINE", "NULL",    "SQLTERMINATOR", "FLUSH",     "APPINFO",  "COPYCOMMIT"};
} // namespace

void Runner::set(const QString &arguments) {
    const QStringList words =
        arguments.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    // Words are read in pairs, an option followed by its value, so "SET ECHO ON PAGES 0" sets
    // both. An error stops the loop, and options earlier in the line stay set.
    for (int i = 0; i < words.size(); i += 2) {
        const QString option = words[i].toUpper();
        const QString value = words.value(i + 1);
        bool ok = true;
        // The option must be at least the abbreviation's length and a prefix of the full name:
        // "PAGES" is PAGESIZE, but "PAG" is too short.
        auto starts = [&](const char *full, int shortest) {
            const QLatin1String f(full);
            return option.size() >= shortest && f.startsWith(option);
        };
        // A number within SQL*Plus's range for the option (SP2-0267 outside it, and the
        // setting stays as it was).
        auto number = [&](int &target, int low, int high, const char *optionName) {
            bool isNumber = false;
            const int n = value.toInt(&isNumber);
            // An out-of-range number prints SP2-0267 and leaves ok true, so no second message
            // follows. A value that is not a number sets ok false, which gives the SP2-0265
            // message below.
            if (isNumber && (n < low || n > high)) {
                print(QStringLiteral("SP2-0267: %1 option %2 out of range (%3 through %4)")
                          .arg(QLatin1String(optionName), value)
                          .arg(low)
                          .arg(high));
                return;
            }
            if (isNumber)
                target = n;
            ok = isNumber;
        };
        // The ON/OFF options are tried first, in table order.
        const auto flag =
            std::find_if(std::begin(kOnOffOptions), std::end(kOnOffOptions),
                         [&](const OnOffOption &o) { return starts(o.name, o.shortest); });
        if (flag != std::end(kOnOffOptions)) {
            // Assigns through the member pointer, so one line serves every flag in kOnOffOptions.
            this->*(flag->setting) = onOff(value, &ok);
        } else if (starts("FEEDBACK", 4)) {
            bool isNumber = false;
            const int n = value.toInt(&isNumber);
            // FEEDBACK takes a row threshold, or ON for 1 and OFF for 0.
            if (isNumber)
                feedback_ = n;
            else
                feedback_ = onOff(value, &ok) ? 1 : 0;
        } else if (starts("PAGESIZE", 5)) {
            number(pageSize_, 0, 50000, "pagesize");
        } else if (starts("LINESIZE", 3)) {
            number(lineSize_, 1, 32767, "linesize");
        } else if (starts("SERVEROUTPUT", 9)) {
            serverOutput_ = onOff(value, &ok);
            // SIZE n, FORMAT WRAPPED ... follow; they change nothing here.
            while (i + 2 < words.size() &&
                   QStringList{"SIZE", "FORMAT", "FOR", "FORMATTED", "WRAPPED", "WORD_WRAPPED",
                               "TRUNCATED", "UNLIMITED"}
                       .contains(words[i + 2].toUpper()))
                i += words[i + 2].toUpper().startsWith(QLatin1String("FOR")) ||
                             words[i + 2].toUpper() == QLatin1String("SIZE")
                         ? 2
                         : 1;
        } else if (starts("DEFINE", 3) || starts("SCAN", 4)) {
            // A single sign that is not a letter or digit becomes the substitution prefix and
            // turns substitution on: after "SET DEFINE ^", "^name" is substituted.
            if (value.size() == 1 && !value[0].isLetterOrNumber()) {
                variables_.prefix = value[0];
                variables_.enabled = true;
            } else {
                variables_.enabled = onOff(value, &ok);
            }
        } else if (kIgnoredOptions.contains(option)) {
        } else {
            // An unknown option ends the command; the options after it are not read.
            print(QStringLiteral("SP2-0158: unknown SET option \"%1\"").arg(words[i]));
            return;
        }
        if (!ok) {
            print(QStringLiteral("SP2-0265: %1 must be set ON or OFF").arg(option.toLower()));
            return;
        }
    }
}

void Runner::show(const QString &arguments) {
    const QStringList words =
        arguments.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    const QString what = words.value(0).toUpper();
    if (what == QLatin1String("USER")) {
        print(session_ ? QStringLiteral("USER is \"%1\"").arg(session_->user())
                       : QStringLiteral("USER is \"\""));
    } else if (what.size() >= 3 && QLatin1String("ERRORS").startsWith(what)) {
        QString type, name;
        // "SHOW ERRORS PACKAGE BODY PKG" gives type "PACKAGE BODY" and name PKG. Two words or
        // fewer fall back to the last unit created.
        if (words.size() >= 3) {
            type = words.mid(1, words.size() - 2).join(QLatin1Char(' ')).toUpper();
            name = words.last().toUpper();
        }
        showErrors(type, name);
    } else if (what == QLatin1String("SPOOL") || what == QLatin1String("SPOO")) {
        print(spool_ ? QStringLiteral("spool %1").arg(spool_->fileName())
                     : QStringLiteral("spool OFF"));
    } else {
        print(QStringLiteral("SP2-0158: unknown SHOW option \"%1\"").arg(words.value(0)));
    }
}

void Runner::showErrors(QString type, QString name) {
    if (!session_) {
        print(QStringLiteral("SP2-0640: Not connected"));
        return;
    }
    QString owner;
    if (type.isEmpty()) {
        type = lastUnitType_;
        name = lastUnitName_;
        owner = lastUnitOwner_;
        if (type.isEmpty()) {
            print(QStringLiteral("No errors."));
            return;
        }
    }
    // A name written "APP.PKG" supplies its owner, which replaces the remembered unit's owner.
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot > 0) {
        owner = name.left(dot);
        name = name.mid(dot + 1);
    }
    // Without any owner, the session's schema is used.
    if (owner.isEmpty())
        owner = session_->schema();
    try {
        std::unique_ptr<nevdb::Prepared> p = session_->execute(
            QStringLiteral("select line, position, text from all_errors where owner = :o and "
                           "name = :n and type = :t order by sequence"),
            {owner, name, type});
        QStringList lines;
        while (p->next())
            lines.append(QStringLiteral("%1/%2")
                             .arg(p->value(0).toString(), p->value(1).toString())
                             .leftJustified(8) +
                         QLatin1Char(' ') + p->value(2).toString());
        if (lines.isEmpty()) {
            print(QStringLiteral("No errors."));
            return;
        }
        print(QStringLiteral("Errors for %1 %2:").arg(type, name));
        print();
        print(QStringLiteral("LINE/COL ERROR"));
        print(QStringLiteral("-------- ") + QString(65, QLatin1Char('-')));
        for (const QString &l : lines)
            print(l);
    } catch (const nevdb::OraError &e) {
        print(e.message());
    }
}

void Runner::spool(const QString &arguments) {
    const QStringList words = commandWords(arguments);
    // SPOOL alone only reports where output is going.
    if (words.isEmpty()) {
        print(spool_ ? QStringLiteral("currently spooling to %1").arg(spool_->fileName())
                     : QStringLiteral("not spooling currently"));
        return;
    }
    const QString first = words[0].toUpper();
    // The current spool is always closed first, stream before file, so the stream never refers to
    // a closed file. OFF and OUT stop there.
    spoolStream_.reset();
    spool_.reset();
    if (first == QLatin1String("OFF") || first == QLatin1String("OUT"))
        return;
    QString path = unquoted(words[0]);
    // A name without a suffix gets ".lst". APPEND as the second word keeps what the file already
    // holds.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".lst");
    const bool append = words.value(1).toUpper() == QLatin1String("APPEND");
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Text |
                    (append ? QIODevice::Append : QIODevice::Truncate))) {
        print(QStringLiteral("SP2-0606: Cannot create SPOOL file \"%1\"").arg(path));
        return;
    }
    // A spooled session may hold passwords (scripts that build CONNECT lines and links): the
    // file is its owner's alone, also when it was there before.
    file->setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    spool_ = std::move(file);
    // print() writes to this stream from now on, so the spool receives every line the terminal
    // would show.
    spoolStream_ = std::make_unique<QTextStream>(spool_.get());
}

void Runner::define(const QString &arguments) {
    const QString text = withoutSemicolon(arguments);
    // DEFINE alone lists every variable, each name padded to 15 characters.
    if (text.isEmpty()) {
        for (auto it = variables_.all().begin(); it != variables_.all().end(); ++it)
            print(QStringLiteral("DEFINE %1 = \"%2\" (CHAR)").arg(it.key().leftJustified(15), *it));
        return;
    }
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    // Without "=", the first word names the variable to show. An undefined one prints SP2-0135
    // with the name in lower case.
    if (equals < 0) {
        const QString name = text.section(QLatin1Char(' '), 0, 0);
        if (std::optional<QString> v = variables_.value(name))
            print(QStringLiteral("DEFINE %1 = \"%2\" (CHAR)")
                      .arg(name.toUpper().leftJustified(15), *v));
        else
            print(QStringLiteral("SP2-0135: symbol %1 is UNDEFINED").arg(name.toLower()));
        return;
    }
    // Quotes around the value are removed: "DEFINE x = 'a b'" defines x as a b.
    variables_.define(text.left(equals).trimmed(), unquoted(text.mid(equals + 1)));
}

void Runner::describe(const QString &name) {
    if (!session_) {
        print(QStringLiteral("SP2-0640: Not connected"));
        return;
    }
    nevdb::ObjectName object;
    QString text = name;
    // The text is read as owner.name@link; each part is unquoted and the owner and name are
    // upper-cased.
    if (const qsizetype at = text.indexOf(QLatin1Char('@')); at >= 0) {
        object.link = text.mid(at + 1);
        text = text.left(at);
    }
    const QStringList parts = text.split(QLatin1Char('.'));
    object.name = unquoted(parts.last()).toUpper();
    if (parts.size() > 1)
        object.owner = unquoted(parts.first()).toUpper();
    try {
        const nevdb::ObjectInfo info =
            session_->resolveObject(object, session_->defaultContext(), nevdb::Lookup::Relation);
        // An object that resolves but has no columns is reported as missing, under code 4043.
        if (info.columns.empty())
            throw nevdb::OraError(4043, QStringLiteral("object %1 does not exist").arg(name));
        print(QStringLiteral(" %1 %2 %3")
                  .arg(QStringLiteral("Name").leftJustified(40), QStringLiteral("Null?   "),
                       QStringLiteral("Type")));
        print(QStringLiteral(" %1 %2 %3")
                  .arg(QString(40, QLatin1Char('-')), QString(8, QLatin1Char('-')),
                       QString(28, QLatin1Char('-'))));
        for (const nevdb::ColumnInfo &c : info.columns)
            print(QStringLiteral(" %1 %2 %3")
                      .arg(c.name.leftJustified(40),
                           (c.nullable ? QString() : QStringLiteral("NOT NULL")).leftJustified(8),
                           typeText(c)));
        print();
    } catch (const nevdb::OraError &e) {
        print(QStringLiteral("ERROR:"));
        // Code 942 is reported as ORA-04043 with the name as typed; any other error shows its own
        // message.
        print(e.code() == 942 ? QStringLiteral("ORA-04043: object %1 does not exist").arg(name)
                              : e.message());
        print();
    }
}

void Runner::whenever(const QString &arguments) {
    const QStringList words =
        arguments.toUpper().split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    // WHENEVER OSERROR is accepted and has no effect.
    if (words.value(0) == QLatin1String("OSERROR"))
        return; // nothing here fails at the operating system's level
    if (words.value(0) != QLatin1String("SQLERROR") || words.size() < 2) {
        print(QStringLiteral("SP2-0591: Unable to allocate dynamic space needed"));
        return;
    }
    ErrorAction action;
    // Any action other than EXIT (such as CONTINUE) turns off exiting on errors. For example,
    // "EXIT SQL.SQLCODE ROLLBACK" exits with the error's code and rolls back.
    action.exit = words[1] == QLatin1String("EXIT");
    QStringList rest = words.mid(2);
    if (action.exit && !rest.isEmpty() && rest.first() != QLatin1String("COMMIT") &&
        rest.first() != QLatin1String("ROLLBACK"))
        action.status = rest.takeFirst();
    // Only COMMIT commits on the way out; ROLLBACK or nothing gives false here.
    action.commit = rest.value(0) == QLatin1String("COMMIT");
    onSqlError_ = action;
}

void Runner::exitCommand(const QString &arguments) {
    const QStringList words =
        arguments.toUpper().split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    QStringList rest = words;
    exitStatus_ = 0;
    // "EXIT" alone gives 0 and commits. "EXIT FAILURE ROLLBACK" gives 1 and rolls back, and a word
    // that is not a number, such as "EXIT abc", gives 1.
    if (!rest.isEmpty() && rest.first() != QLatin1String("COMMIT") &&
        rest.first() != QLatin1String("ROLLBACK")) {
        const QString s = rest.takeFirst();
        bool isNumber = false;
        const int n = s.toInt(&isNumber);
        exitStatus_ = s == QLatin1String("SUCCESS")       ? 0
                      : s == QLatin1String("FAILURE")     ? 1
                      : s == QLatin1String("WARNING")     ? 2
                      : s == QLatin1String("SQL.SQLCODE") ? lastSqlCode_
                      : isNumber                          ? n
                                                          : 1;
    }
    // Everything except an explicit ROLLBACK commits.
    exitCommit_ = rest.value(0) != QLatin1String("ROLLBACK");
    exiting_ = true;
}

// COLUMN name [FORMAT An] [HEADING text]: the width of a text column and its heading (a
// number format is accepted and changes nothing).
void Runner::column(const QString &arguments) {
    static const QRegularExpression form(
        QStringLiteral(
            R"(^(\S+)((?:\s+(?:FOR(?:MAT)?\s+\S+|HEA(?:DING)?\s+('[^']*'|"[^"]*"|\S+)|\S+))*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Arguments that do not fit the NAME [FORMAT x] [HEADING y] pattern are ignored without a
    // message.
    const QRegularExpressionMatch m = form.match(arguments);
    if (!m.hasMatch())
        return;
    // The key is the part after the last ".", upper-cased, so "t.ename" and "ENAME" set the same
    // column.
    const QString key = unquoted(m.captured(1)).section(QLatin1Char('.'), -1).toUpper();
    static const QRegularExpression format(QStringLiteral(R"(\bFOR(?:MAT)?\s+A(\d+)\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch f = format.match(m.captured(2)); f.hasMatch()) {
        // No wider than a line may be: a width of a billion would be a billion blanks a row.
        bool ok = false;
        const int width = f.captured(1).toInt(&ok);
        // A number too large for an int, such as A99999999999, fails toInt and is refused with
        // SP2-0246, as is any width above 32767. A0 becomes 1.
        if (!ok || width > 32767) {
            print(QStringLiteral("SP2-0246: Illegal FORMAT string \"%1\"")
                      .arg(f.captured(0).section(QRegularExpression(QStringLiteral("\\s+")), 1)));
            return;
        }
        columnWidths_.insert(key, std::max(1, width));
    }
    static const QRegularExpression heading(
        QStringLiteral(R"(\bHEA(?:DING)?\s+('[^']*'|"[^"]*"|\S+))"),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch h = heading.match(m.captured(2)); h.hasMatch())
        columnHeadings_.insert(key, unquoted(h.captured(1)));
}

void Runner::accept(const QString &arguments) {
    static const QRegularExpression form(
        QStringLiteral(
            R"(^(\S+)(?:\s+(?:CHAR|NUMBER|NUM|DATE))?(?:\s+FOR\w*\s+\S+)?(?:\s+DEF\w*\s+('[^']*'|\S+))?(?:\s+PROMPT\s+('[^']*'|"[^"]*"|.*?))?(?:\s+HIDE)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    // For example, "ACCEPT v CHAR DEFAULT 'x' PROMPT 'Name: '" gives name v, default 'x' and
    // prompt 'Name: '.
    const QRegularExpressionMatch m = form.match(arguments.trimmed());
    if (!m.hasMatch()) {
        print(QStringLiteral("SP2-0003: Ill-formed ACCEPT command starting as %1").arg(arguments));
        return;
    }
    QString value = ask(unquoted(m.captured(3)));
    // An empty answer, or the end of input, takes the DEFAULT value, which is empty when none was
    // given.
    if (value.isEmpty())
        value = unquoted(m.captured(2));
    variables_.define(m.captured(1), value);
}

int Runner::finish() {
    // Commits or rolls back as the last EXIT or WHENEVER asked, then flushes the terminal and
    // closes the spool.
    disconnect(exitCommit_);
    terminal_.flush();
    spoolStream_.reset();
    spool_.reset();
    // Only the low 8 bits reach the operating system: exiting with code 942 gives 174.
    return exitStatus_ & 0xFF;
}

} // namespace nevsql
