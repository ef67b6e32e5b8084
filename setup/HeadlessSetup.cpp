#include "HeadlessSetup.h"

#include "SetupSteps.h"
#include "TdmSetup.h"

#include "common/Errors.h"
#include "common/LocalHost.h"
#include "common/SqlPlus.h"
#include "common/Terminal.h"

#include <QCommandLineParser>
#include <QFile>

#include <functional>
#include <optional>

namespace nevral::setup {

namespace {

struct Option {
    const char *name, *value, *help;
};

// clang-format off
const Option kOptions[] = {
    {"action", "NAME", "install-demo, remove-demo, add-kernel, remove-kernel, add-standby or remove-standby"},
    {"main", "SID", "the main database (for add-kernel: the one that holds the set's catalog)"},
    {"secondary", "SID", "the secondary database (for add-kernel: the new member)"},
    {"main-alias", "ALIAS", "the main database's alias (default: the first 3 characters of its SID)"},
    {"secondary-alias", "ALIAS", "the secondary database's alias (same default)"},
    {"manager-host", "NAME", "the manager server of the main database: its host name (default: this computer)"},
    {"manager-ip", "IP", "... its address (default: this computer's first IPv4 address)"},
    {"manager-port", "PORT", "... its port (default: 3223)"},
    {"secondary-manager-host", "NAME", "the manager server of the secondary database (default: the main one's)"},
    {"secondary-manager-ip", "IP", "... its address"},
    {"secondary-manager-port", "PORT", "... its port"},
    {"web-host", "NAME", "Configurations: the web server's host name (default: this computer, in lower case)"},
    {"web-ip", "IP", "... its address (default: the manager's address)"},
    {"dad", "NAME", "... the DAD name (default: orvante)"},
    {"url-root", "URL", "... the URL root (default: http://<web host>/pls)"},
    {"descriptor", "NAME", "... the descriptor name (default: Shareware)"},
    {"appoint-to", "SID", "... the database the descriptor serves (default: the first of the catalog, else the main one)"},
    {"log", "FILE", "append the output of every SQL*Plus run to FILE (readable by you only)"},
};
// clang-format on

struct Flag {
    const char *name, *help;
};
const Flag kFlags[] = {
    {"security-replication", "enable the security replication trigger"},
    {"skip-checks", "do not run the Requirements checks (databases known to be ready)"},
    {"yes", "answer Yes to Apply's questions about an existing descriptor (default: No)"},
};

Action actionNamed(const QString &name) {
    const int i = int(ActionNames().indexOf(name));
    return i < 0 ? Action::None : Action(i + 1);
}

// The passwords a step needs, from the environment or the terminal.
std::optional<QString> secret(const char *variable, const QString &whose, QTextStream &err) {
    return SecretFromEnvironmentOrTerminal(variable, QStringLiteral("Password of %1: ").arg(whose),
                                           err);
}

class Walker {
public:
    Walker(const QCommandLineParser &options, QTextStream &out, QTextStream &err,
           const HeadlessObserver &observer)
        : o_(options), out_(out), err_(err), observer_(observer) {}

    int run();

private:
    bool readOptions();
    bool step(const QString &title, const std::function<void()> &work);
    bool enterPage(int page);
    bool leavePage(int page);
    bool requirements();

    const QCommandLineParser &o_;
    QTextStream &out_, &err_;
    const HeadlessObserver &observer_;
    SetupFields f_;
    TdmSetup dm_;
    std::optional<SetupSteps> steps_;
    QFile log_;
};

bool Walker::step(const QString &title, const std::function<void()> &work) {
    out_ << title << Qt::endl;
    try {
        work();
        return true;
    } catch (const NevralError &e) {
        err_ << "setup: " << title << " failed: " << e.message() << Qt::endl;
        return false;
    }
}

bool Walker::readOptions() {
    f_.action = actionNamed(o_.value("action"));
    if (f_.action == Action::None) {
        err_ << "setup: --action must be one of " << ActionNames().join(", ") << Qt::endl;
        return false;
    }
    f_.first.service = o_.value("main").toUpper();
    f_.second.service = o_.value("secondary").toUpper();
    const bool twoDatabases = f_.action != Action::AddKernelStandby &&
                              f_.action != Action::RemoveKernelStandby &&
                              f_.action != Action::RemoveKernel;
    if (f_.first.service.isEmpty() || (twoDatabases && f_.second.service.isEmpty())) {
        err_ << "setup: " << ActionNames().at(int(f_.action) - 1) << " needs --main"
             << (twoDatabases ? " and --secondary" : "") << Qt::endl;
        return false;
    }
    f_.first.alias =
        o_.isSet("main-alias") ? o_.value("main-alias").toUpper() : AliasOf(f_.first.service);
    f_.second.alias = o_.isSet("secondary-alias") ? o_.value("secondary-alias").toUpper()
                                                  : AliasOf(f_.second.service);
    QString host, ip, why;
    GetLocalHostAndIP(host, ip, why);
    f_.firstManager = {o_.isSet("manager-host") ? o_.value("manager-host") : host,
                       o_.isSet("manager-ip") ? o_.value("manager-ip") : ip,
                       o_.isSet("manager-port") ? o_.value("manager-port")
                                                : QStringLiteral("3223")};
    f_.secondManager = {o_.isSet("secondary-manager-host") ? o_.value("secondary-manager-host")
                                                           : f_.firstManager.hostName,
                        o_.isSet("secondary-manager-ip") ? o_.value("secondary-manager-ip")
                                                         : f_.firstManager.ip,
                        o_.isSet("secondary-manager-port") ? o_.value("secondary-manager-port")
                                                           : f_.firstManager.port};
    f_.securityReplication = o_.isSet("security-replication");
    f_.apacheHostName = (o_.isSet("web-host") ? o_.value("web-host") : host).toLower();
    f_.apacheIP = o_.isSet("web-ip") ? o_.value("web-ip") : f_.firstManager.ip;
    if (o_.isSet("dad"))
        f_.apacheDAD = o_.value("dad").toLower();
    f_.apacheURL =
        (o_.isSet("url-root") ? o_.value("url-root") : UrlRootOf(f_.apacheHostName)).toLower();
    if (o_.isSet("descriptor"))
        f_.apacheDescriptor = o_.value("descriptor");

    const std::optional<QString> sys =
        secret("NEVRAL_SYS_PASSWORD", QStringLiteral("SYS@%1").arg(f_.first.service), err_);
    if (!sys) {
        err_ << "setup: no SYS password: set NEVRAL_SYS_PASSWORD or run on a terminal" << Qt::endl;
        return false;
    }
    f_.first.sysPassword = *sys;
    if (twoDatabases) {
        const std::optional<QString> second = secret(
            "NEVRAL_SECONDARY_SYS_PASSWORD", QStringLiteral("SYS@%1").arg(f_.second.service), err_);
        if (!second) {
            err_ << "setup: no SYS password for the secondary database: set "
                    "NEVRAL_SECONDARY_SYS_PASSWORD or run on a terminal"
                 << Qt::endl;
            return false;
        }
        f_.second.sysPassword = *second;
    }
    // The schema passwords of a new set; a member added to a set takes the set's own (read
    // from its catalog when the Create Users page is entered); removals need none.
    if (f_.action == Action::InstallSimpleDemo || f_.action == Action::AddKernelStandby) {
        const struct {
            const char *variable;
            QString *password;
            const char *user;
        } schemas[] = {{"NEVRAL_MERIVAL_PASSWORD", &f_.merivalPassword, "MERIVAL"},
                       {"NEVRAL_SANTOVEL_PASSWORD", &f_.santovelPassword, "SANTOVEL"},
                       {"NEVRAL_KOLMBAR_PASSWORD", &f_.kolmbarPassword, "KOLMBAR"},
                       {"NEVRAL_BASTREGO_PASSWORD", &f_.bastregoPassword, "BASTREGO"}};
        for (const auto &s : schemas) {
            const std::optional<QString> p = secret(s.variable, QLatin1String(s.user), err_);
            if (!p || p->isEmpty()) {
                err_ << "setup: no password for " << s.user << ": set " << s.variable
                     << " or run on a terminal" << Qt::endl;
                return false;
            }
            *s.password = *p;
        }
    }
    return true;
}

bool Walker::requirements() {
    if (o_.isSet("skip-checks"))
        return true;
    struct Column {
        QSqlDatabase db;
        const ManagerFields *manager;
        QString service;
    };
    QList<Column> columns{{dm_.CRSQLConnectionFirstDB(), &f_.firstManager, f_.first.service}};
    if (f_.action != Action::AddKernelStandby)
        columns.append({dm_.CRSQLConnectionSecondDB(), &f_.secondManager, f_.second.service});
    static const char *names[] = {"Tablespaces", "Java Server", "Parameters", "Application Server"};
    bool all = true;
    for (const Column &c : columns) {
        const bool ran = step(QStringLiteral("Checking %1.").arg(c.service), [&] {
            const Requirements r = dm_.checkRequirements(
                c.db, c.manager->ip, c.manager->port, [&](int check, const CheckResult &result) {
                    out_ << "  " << names[check] << ": " << (result.passed ? "passed" : "failed")
                         << (result.why.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (") + result.why + QLatin1Char(')'))
                         << Qt::endl;
                });
            all = all && r.allPassed();
        });
        all = all && ran;
    }
    if (!all)
        err_ << "setup: the requirements are not met (--skip-checks goes on without them)"
             << Qt::endl;
    return all;
}

bool Walker::leavePage(int page) {
    if (page == MainDatabase)
        return step(QStringLiteral("Connecting to %1 as SYS.").arg(f_.first.service), [&] {
            if (const auto failure = dm_.openFirst(f_.first.service, f_.first.sysPassword))
                RaiseError(*failure);
        });
    if (page == SecondaryDatabase)
        return step(QStringLiteral("Connecting to %1 as SYS.").arg(f_.second.service), [&] {
            if (f_.action == Action::AddKernel && dm_.sids().contains(f_.second.service))
                RaiseError(QStringLiteral("This database already added in database group"));
            if (const auto failure = dm_.openSecond(f_.second.service, f_.second.sysPassword))
                RaiseError(*failure);
        });
    return true;
}

bool Walker::enterPage(int page) {
    switch (page) {
    case WhatDoYouWant:
        return step(QStringLiteral("Choosing \"%1\".").arg(ActionCaptions().at(int(f_.action) - 1)),
                    [&] {
                        if (!dm_.offeredActions(f_.first.service).at(int(f_.action) - 1))
                            RaiseError(QStringLiteral("%1 does not offer this action (a first "
                                                      "installation needs a database without "
                                                      "the kernel, a removal one with it)")
                                           .arg(f_.first.service));
                    });
    case RequirementsPage:
        return requirements();
    case CreateUsers:
        if (f_.action == Action::AddKernel) {
            // The set's own passwords, as the main catalog holds them for the main database.
            f_.merivalPassword = dm_.GetPassword(f_.first.service, QStringLiteral("MERIVAL"));
            f_.santovelPassword = dm_.GetPassword(f_.first.service, QStringLiteral("SANTOVEL"));
            f_.kolmbarPassword = dm_.GetPassword(f_.first.service, QStringLiteral("KOLMBAR"));
            f_.bastregoPassword = dm_.GetPassword(f_.first.service, QStringLiteral("BASTREGO"));
        }
        return true;
    case Configurations: {
        const QStringList registered = dm_.sids();
        f_.appointTo = o_.isSet("appoint-to") ? o_.value("appoint-to").toUpper()
                       : registered.isEmpty() ? f_.first.service
                                              : registered.first();
        return true;
    }
    default:
        return true;
    }
}

int Walker::run() {
    if (!readOptions())
        return 2;
    RunSink sink;
    if (o_.isSet("log")) {
        log_.setFileName(o_.value("log"));
        if (!log_.open(QIODevice::Append | QIODevice::Text) ||
            !log_.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
            err_ << "setup: cannot write " << log_.fileName() << ": " << log_.errorString()
                 << Qt::endl;
            return 2;
        }
        sink = [this](const QString &shown, const QString &output) {
            log_.write(("$ " + shown + "\n" + output + "\n").toLocal8Bit());
            log_.flush();
        };
    }
    ScriptRunner runner = ProcessRunner(sink);
    if (observer_.script)
        runner = [runner, this](const ScriptRun &r) {
            observer_.script(r);
            runner(r);
        };
    steps_.emplace(dm_, f_, runner);
    steps_->setWarning([this](const QString &m) { out_ << "  " << m << Qt::endl; });
    steps_->setQuestion([this](const QString &question) {
        const bool yes = o_.isSet("yes");
        out_ << "  " << question << (yes ? " Yes" : " No (--yes answers Yes)") << Qt::endl;
        return yes;
    });
    steps_->setSubmit([this](const QString &script) {
        if (observer_.submitted)
            observer_.submitted(script);
        SubmitScript(script, SubmitWait::UntilEnded,
                     [this](const QString &m) { out_ << "  " << m << Qt::endl; });
    });
    for (const int page : Walk(f_.action)) {
        if (!enterPage(page))
            return 1;
        for (const Step s : StepsOfPage(page)) {
            bool nextAvailable = true;
            if (!step(WorkingMessage(s), [&] { nextAvailable = steps_->perform(s); }))
                return 1;
            if (!nextAvailable) {
                err_ << "setup: " << WorkingMessage(s)
                     << " failed: the four users are not there afterwards on every database "
                        "(is there a tablespace DATA_SMALL? is a password refused?)"
                     << Qt::endl;
                return 1;
            }
        }
        if (!leavePage(page))
            return 1;
    }
    out_ << "Done: " << ActionCaptions().at(int(f_.action) - 1) << "." << Qt::endl;
    return 0;
}

} // namespace

const QStringList &ActionNames() {
    static const QStringList names{"install-demo",  "remove-demo", "add-kernel",
                                   "remove-kernel", "add-standby", "remove-standby"};
    return names;
}

QString HeadlessUsage() {
    QString text = QStringLiteral(
        "Usage: setup [--action NAME --main SID [--secondary SID] [options]]\n\n"
        "Without --action the installation wizard opens. With it, the wizard's steps of that "
        "action run without a window,\neach printed as it runs; the first that fails ends the "
        "run with its message (exit status 1).\n\nOptions:\n");
    for (const Option &o : kOptions)
        text += QStringLiteral("  --%1 %2\n      %3\n")
                    .arg(QLatin1String(o.name), QLatin1String(o.value), QLatin1String(o.help));
    for (const Flag &f : kFlags)
        text +=
            QStringLiteral("  --%1\n      %2\n").arg(QLatin1String(f.name), QLatin1String(f.help));
    text += QStringLiteral(
        "  --help\n\nPasswords, never on the command line: NEVRAL_SYS_PASSWORD (SYS of the main "
        "database),\nNEVRAL_SECONDARY_SYS_PASSWORD, NEVRAL_MERIVAL_PASSWORD, "
        "NEVRAL_SANTOVEL_PASSWORD, NEVRAL_KOLMBAR_PASSWORD,\nNEVRAL_BASTREGO_PASSWORD; one "
        "that is not set is asked on the terminal without echo.\n");
    return text;
}

int RunHeadless(const QStringList &arguments, QTextStream &out, QTextStream &err,
                const HeadlessObserver &observer) {
    QCommandLineParser parser;
    for (const Option &o : kOptions)
        parser.addOption({QLatin1String(o.name), QLatin1String(o.help), QLatin1String(o.value)});
    for (const Flag &f : kFlags)
        parser.addOption({QLatin1String(f.name), QLatin1String(f.help)});
    if (!parser.parse(QStringList{QStringLiteral("setup")} + arguments)) {
        err << "setup: " << parser.errorText() << "\n" << HeadlessUsage();
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << "setup: unexpected " << parser.positionalArguments().join(' ') << "\n"
            << HeadlessUsage();
        return 2;
    }
    Walker walker(parser, out, err, observer);
    return walker.run();
}

} // namespace nevral::setup
