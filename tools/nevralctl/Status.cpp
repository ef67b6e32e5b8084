// nevralctl status: the health of every flow in a scope, as nevral's flow pages show it, for
// people (a table) and for monitoring (JSON, and the exit status of a monitoring plugin).
#include "Command.h"
#include "Login.h"

#include "admin/FlowStatus.h"
#include "admin/RepositoryConnection.h"
#include "common/DatabaseDriver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nevralctl {

namespace {

// An invalid date becomes JSON null rather than an empty string, so a reader can tell "never" from
// a time.
QJsonValue dateJson(const QDateTime &d) {
    return d.isValid() ? QJsonValue(d.toString(Qt::ISODate)) : QJsonValue();
}

// A null value becomes JSON null; any other value is written as a 64-bit integer.
QJsonValue numberJson(const QVariant &v) {
    return v.isNull() ? QJsonValue() : QJsonValue(v.toLongLong());
}

QJsonObject toJson(const nevral::FlowHealth &h) {
    // h.level picks the word: 0 healthy, 1 lagging, 2 failing. These are the same numbers status()
    // returns as its exit status.
    static const char *levels[] = {"healthy", "lagging", "failing"};
    QJsonObject o;
    o["flow"] = h.flow;
    o["caption"] = h.caption;
    o["category"] = h.category;
    o["group"] = h.group;
    o["kind"] = h.snapshot ? "snapshot" : "materialized view";
    o["on"] = h.on;
    o["status"] = levels[h.level];
    o["reasons"] = QJsonArray::fromStringList(h.reasons);
    o["pending"] = h.pending;
    o["errors"] = h.errors;
    o["lag_seconds"] = numberJson(h.lagSeconds);
    o["last_success"] = dateJson(h.okEnd);
    o["last_success_rows"] = numberJson(h.okRows);
    o["last_failure"] = dateJson(h.failAt);
    o["last_failure_message"] = h.failMessage;
    o["last_apply_where"] = h.lastWhere;
    o["handoff_failures"] = h.handoffFailures;
    o["next_run"] = dateJson(h.nextRun);
    o["job"] = numberJson(h.job);
    o["job_failures"] = h.jobFailures;
    o["broken"] = h.broken;
    o["overdue"] = h.overdue;
    return o;
}

QString cell(const QDateTime &d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("-");
}

// Every row, the header included, is built as text first, because each column's width is the
// longest cell in it.
void printTable(const QList<nevral::FlowHealth> &flows, QTextStream &out) {
    static const char *levels[] = {"OK", "LAGGING", "FAILING"};
    const QStringList header{"FLOW",         "STATUS",   "PENDING",      "ERRORS", "LAG",
                             "LAST SUCCESS", "NEXT RUN", "JOB FAILURES", "BROKEN", "CAPTION"};
    QList<QStringList> rows{header};
    for (const nevral::FlowHealth &h : flows)
        rows.append({QString::number(h.flow), levels[h.level], QString::number(h.pending),
                     QString::number(h.errors),
                     h.lagSeconds.isNull() ? QStringLiteral("-")
                                           : nevral::DurationText(h.lagSeconds.toLongLong()),
                     cell(h.okEnd), cell(h.nextRun), QString::number(h.jobFailures),
                     h.broken ? "Y" : "N", h.caption});
    // For example, a FLOW header of 4 characters and a flow number 12345 make that column 5 wide.
    QList<int> widths(header.size(), 0);
    for (const QStringList &r : rows)
        for (int c = 0; c < r.size(); ++c)
            widths[c] = qMax(widths[c], int(r[c].size()));
    for (const QStringList &r : rows) {
        QStringList padded;
        for (int c = 0; c < r.size(); ++c)
            padded.append(c + 1 < r.size() ? r[c].leftJustified(widths[c]) : r[c]);
        out << padded.join("  ") << "\n";
    }
    // Below the table, each flow that is not healthy gets one line with its reasons joined by ";
    // ".
    for (const nevral::FlowHealth &h : flows)
        if (h.level != nevral::FlowHealth::Healthy)
            out << "flow " << h.flow << ": " << h.reasons.join("; ") << "\n";
}

int status(const QStringList &arguments, QTextStream &out, QTextStream &err) {
    const Options options(arguments,
                          {"--service", "--user", "--category", "--group", "--flow", "--format"});
    // Checks run in order and only the first problem found is reported. A wrong command line
    // returns 2, as the help text promises.
    QString problem = options.ok() ? QString() : options.error();
    const QString service = options.value("--service", qEnvironmentVariable("NEVRAL_SERVICE"));
    if (problem.isEmpty() && service.isEmpty())
        problem = QStringLiteral("--service is required (or NEVRAL_SERVICE)");
    const QString format = options.value("--format", "table");
    if (problem.isEmpty() && format != "table" && format != "json")
        problem = QStringLiteral("--format is table or json");
    // At most one of the three scope options may be given, so a scope is one category, one group
    // or one flow.
    if (problem.isEmpty() &&
        int(options.has("--category")) + int(options.has("--group")) + int(options.has("--flow")) >
            1)
        problem = QStringLiteral("give one of --category, --group and --flow");
    bool number = true;
    for (const char *o : {"--flow", "--group"})
        if (options.has(o))
            options.value(o).toLongLong(&number);
    if (problem.isEmpty() && !number)
        problem = QStringLiteral("--flow and --group take a number");
    if (!problem.isEmpty()) {
        err << "nevralctl status: " << problem << "\n";
        return 2;
    }
    // Without --user the default user is taken. The name is upper-cased either way.
    const QString user = options.value("--user", "SANTOVEL").toUpper();
    try {
        nevral::RepositoryConnection connection(nevral::DatabaseDriver());
        // login() returns a message when it fails and nothing when the connection is ready.
        if (const std::optional<QString> failure = login(connection, service, user, err)) {
            err << *failure << "\n";
            return 2; // the repository cannot be reached: nothing is known
        }
        // Only the option given fills the scope; with none the scope stays at its default.
        nevral::FlowScope scope;
        if (options.has("--category"))
            scope.category = options.value("--category");
        if (options.has("--group"))
            scope.group = options.value("--group").toLongLong();
        if (options.has("--flow"))
            scope.flow = options.value("--flow").toLongLong();
        const QList<nevral::FlowHealth> flows =
            connection.run([&](QSqlDatabase &db) { return nevral::ReadFlowHealth(db, scope); });
        // The exit status is the highest level among the flows: levels 0, 1 and 0 give 1. With no
        // flows in scope it is Healthy's value.
        int worst = nevral::FlowHealth::Healthy;
        for (const nevral::FlowHealth &h : flows)
            worst = qMax(worst, int(h.level));
        if (format == "json") {
            QJsonArray all;
            for (const nevral::FlowHealth &h : flows)
                all.append(toJson(h));
            // The JSON is an array with one object per flow, in the order ReadFlowHealth returned
            // them.
            out << QJsonDocument(all).toJson(QJsonDocument::Indented);
        } else {
            printTable(flows, out);
        }
        return worst;
    } catch (const std::exception &e) {
        err << QString::fromLocal8Bit(e.what()) << "\n";
        return 2;
    }
}

// Registers the command under the single word "status" with its usage line, its help text and
// status() as the handler that main runs.
const RegisterCommand statusCommand{
    {{"status"},
     "--service SID [--user SANTOVEL] [--category C | --group N | --flow N] "
     "[--format table|json]",
     "The health of every flow in the scope, as of now: changes waiting in its log, rows the\n"
     "target refused, the age of the oldest waiting change, its last successful and failed\n"
     "applies, hand-overs to a manager that never ran, and its job (next run, failures,\n"
     "broken or overdue). The service may come from NEVRAL_SERVICE; the password from\n"
     "NEVRAL_PASSWORD or the terminal. Exit status as a monitoring plugin's: 0 every flow\n"
     "healthy, 1 some lag or have rows in error, 2 a job broken or overdue, a source\n"
     "database unreadable, the repository unreachable or a wrong command line.",
     status}};

} // namespace

} // namespace nevralctl
