#include "SetupSteps.h"

#include "common/Errors.h"
#include "common/Folders.h"
#include "common/SqlMessage.h"
#include "common/SqlPlus.h"
#include "kernel/KernelCalls.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlQuery>

namespace nevral::setup {

QString UserName(SchemaUser user) {
    switch (user) {
    case SchemaUser::Merival:
        return QStringLiteral("MERIVAL");
    case SchemaUser::Santovel:
        return QStringLiteral("SANTOVEL");
    case SchemaUser::Kolmbar:
        return QStringLiteral("KOLMBAR");
    case SchemaUser::Bastrego:
        break;
    }
    return QStringLiteral("BASTREGO");
}

QString WorkingMessage(Step step) {
    switch (step) {
    case Step::CreateUsers:
        return QStringLiteral("Creating Users.");
    case Step::CreateDatabaseLinks:
        return QStringLiteral("Creating Databases Links.");
    case Step::TestDatabaseLinks:
        return QStringLiteral("Testing databases links.");
    case Step::PrepareSys:
        return QStringLiteral("Preparing schemas.");
    case Step::CreateMerivalSchema:
        return QStringLiteral("Creating MERIVAL Schema.");
    case Step::CreateSantovelSchema:
        return QStringLiteral("Creating SANTOVEL Schema.");
    case Step::CreateKolmbarSchema:
        return QStringLiteral("Creating KOLMBAR Schema.");
    case Step::CreateBastregoSchema:
        return QStringLiteral("Creating BASTREGO Schema.");
    case Step::PrepareReplicationStructure:
        return QStringLiteral("Preparing replication structure.");
    case Step::CreateReplicationStructure: // the window shows no working window for these two
        return QStringLiteral("Creating replication structure.");
    case Step::ApacheApply:
        return QStringLiteral("Applying the web access configuration.");
    case Step::RemoveReplication:
        return QStringLiteral("Removing Replication Structure.");
    case Step::RemoveMerival:
        return QStringLiteral("Removing MERIVAL Schema.");
    case Step::RemoveSantovel:
        return QStringLiteral("Removing SANTOVEL Schema.");
    case Step::RemoveKolmbar:
        return QStringLiteral("Removing KOLMBAR Schema.");
    case Step::RemoveBastrego:
        break;
    }
    return QStringLiteral("Removing BASTREGO Schema.");
}

QList<Step> StepsOfPage(int page) {
    switch (page) {
    case CreateUsers:
        return {Step::CreateUsers};
    case DatabaseLinks:
        return {Step::CreateDatabaseLinks, Step::TestDatabaseLinks};
    case Schemas:
        return {Step::PrepareSys, Step::CreateMerivalSchema, Step::CreateSantovelSchema,
                Step::CreateKolmbarSchema, Step::CreateBastregoSchema};
    case ReplicationStructure:
        return {Step::PrepareReplicationStructure, Step::CreateReplicationStructure};
    case Configurations:
        return {Step::ApacheApply};
    case RemoveSchemas:
        return {Step::RemoveReplication, Step::RemoveMerival, Step::RemoveSantovel,
                Step::RemoveKolmbar, Step::RemoveBastrego};
    default:
        return {};
    }
}

bool SetupSteps::perform(Step step) {
    // The driver scripts and the replication script are written beside the program, where a
    // second setup running at the same time writes its own: one step at a time. A folder
    // where no lock can be made (read-only) is used without one.
    QLockFile lock(program_ + QStringLiteral("sql/.setup.lock"));
    lock.setStaleLockTime(0); // a lock left by a setup that died is taken over
    lock.lock();
    switch (step) {
    case Step::CreateUsers:
        return createUsers();
    case Step::CreateDatabaseLinks:
        createDatabaseLinks();
        break;
    case Step::TestDatabaseLinks:
        testDatabaseLinks();
        break;
    case Step::PrepareSys:
        prepareSys();
        break;
    case Step::CreateMerivalSchema:
        createSchema(SchemaUser::Merival);
        break;
    case Step::CreateSantovelSchema:
        createSchema(SchemaUser::Santovel);
        break;
    case Step::CreateKolmbarSchema:
        createSchema(SchemaUser::Kolmbar);
        break;
    case Step::CreateBastregoSchema:
        createSchema(SchemaUser::Bastrego);
        break;
    case Step::PrepareReplicationStructure:
        prepareReplicationStructure();
        break;
    case Step::CreateReplicationStructure:
        createReplicationStructure(submit_ ? submit_ : [](const QString &script) {
            SubmitScript(script, SubmitWait::UntilEnded, {});
        });
        break;
    case Step::ApacheApply:
        applyWebAccess(ask_ ? ask_ : [](const QString &) { return false; });
        break;
    case Step::RemoveReplication:
        removeReplication();
        break;
    case Step::RemoveMerival:
        removeSchema(SchemaUser::Merival);
        break;
    case Step::RemoveSantovel:
        removeSchema(SchemaUser::Santovel);
        break;
    case Step::RemoveKolmbar:
        removeSchema(SchemaUser::Kolmbar);
        break;
    case Step::RemoveBastrego:
        removeSchema(SchemaUser::Bastrego);
        break;
    }
    return true;
}

QStringList DefaultTablespaceScript() {
    struct Block {
        const char *name, *size, *extent;
    };
    static const Block blocks[] = {
        {"DATA_SMALL", "5 M", "128 K"},   {"INDEX_SMALL", "5 M", "128 K"},
        {"DATA_MEDIUM", "160 M", "5 M"},  {"INDEX_MEDIUM", "160 M", "5 M"},
        {"DATA_LARGE", "200 M", "160 M"}, {"INDEX_LARGE", "200 M", "160 M"},
    };
    QStringList lines;
    for (const Block &b : blocks) {
        if (!lines.isEmpty())
            lines << QString();
        const QString name = QLatin1String(b.name), size = QLatin1String(b.size);
        lines << QStringLiteral("CREATE TABLESPACE ") + name << QStringLiteral("DATAFILE")
              << QStringLiteral("'C:\\oracle\\oradata\\VELDAR\\") + name +
                     QStringLiteral("_01.DBF' SIZE ") + size + QLatin1Char(' ')
              << QStringLiteral("AUTOEXTEND ON NEXT ") + size + QStringLiteral(" MAXSIZE 2000 M")
              << QStringLiteral("NOLOGGING") << QStringLiteral("ONLINE")
              << QStringLiteral("PERMANENT")
              << QStringLiteral("EXTENT MANAGEMENT LOCAL UNIFORM SIZE ") + QLatin1String(b.extent) +
                     QLatin1Char(';');
    }
    return lines;
}

void ListFiles(const QString &folder, const QString &mask, QStringList &list, const Notice &warn) {
    const QDir dir(folder);
    if (!dir.exists()) {
        if (warn)
            warn(QStringLiteral("Error occurred by trying to change directory"));
        return;
    }
    list.clear();
    const QStringList names = dir.entryList(
        {mask}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names)
        list << dir.absoluteFilePath(name);
}

SetupSteps::SetupSteps(TdmSetup &dm, const SetupFields &fields, ScriptRunner runner,
                       QString programFolder)
    : dm_(dm), f_(fields), runner_(std::move(runner)),
      program_(programFolder.isEmpty() ? ApplicationFolder() : std::move(programFolder)) {
    if (!program_.endsWith(QLatin1Char('/')))
        program_ += QLatin1Char('/');
}

QList<SetupSteps::Target> SetupSteps::installTargets() const {
    const Target first{dm_.CRSQLConnectionFirstDB(), f_.first};
    const Target second{dm_.CRSQLConnectionSecondDB(), f_.second};
    switch (f_.action) {
    case Action::InstallSimpleDemo:
        return {first, second};
    case Action::AddKernel:
        return {second};
    case Action::AddKernelStandby:
        return {first};
    default:
        return {};
    }
}

QList<SetupSteps::Target> SetupSteps::removalTargets() const {
    const Target first{dm_.CRSQLConnectionFirstDB(), f_.first};
    if (f_.action == Action::RemoveSimpleDemo)
        return {first, {dm_.CRSQLConnectionSecondDB(), f_.second}};
    if (f_.action == Action::RemoveKernel || f_.action == Action::RemoveKernelStandby)
        return {first};
    return {};
}

QString SetupSteps::enter(const QString &folder) const {
    const QString path = program_ + folder;
    if (!QFileInfo(path).isDir())
        RaiseError(QStringLiteral("Cannot enter the folder %1: I/O error (no such folder)")
                       .arg(QDir::toNativeSeparators(path)));
    return path;
}

void SetupSteps::run(const QString &folder, const QString &connect, const QString &script,
                     const QStringList &arguments, const QList<int> &secret, bool commandFile) {
    ScriptRun r;
    r.folder = folder;
    r.connect = connect;
    r.script = script;
    r.arguments = arguments;
    r.secretArguments = secret;
    r.commandFile = commandFile;
    runner_(r);
}

QString SetupSteps::passwordOf(SchemaUser user) const {
    switch (user) {
    case SchemaUser::Merival:
        return f_.merivalPassword;
    case SchemaUser::Santovel:
        return f_.santovelPassword;
    case SchemaUser::Kolmbar:
        return f_.kolmbarPassword;
    case SchemaUser::Bastrego:
        break;
    }
    return f_.bastregoPassword;
}

QString SetupSteps::wordOf(SchemaUser user) const {
    return UserName(user).toLower();
}

namespace {
// The names of a statement's placeholders in the order they are written, outside quotes.
// Oracle's names may hold '#' (":MID#1"), which Qt's own placeholder parsing ends a name
// at; binding by position in this order gives every occurrence its value.
QStringList placeholdersOf(const QString &text) {
    QStringList names;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char(':') && i + 1 < text.size() &&
                   text.at(i + 1).isLetter()) {
            qsizetype end = i + 1;
            while (end < text.size() &&
                   (text.at(end).isLetterOrNumber() || text.at(end) == QLatin1Char('_') ||
                    text.at(end) == QLatin1Char('#') || text.at(end) == QLatin1Char('$')))
                ++end;
            names << text.mid(i + 1, end - i - 1).toUpper();
            i = end - 1;
        }
    }
    return names;
}
} // namespace

bool SetupSteps::execute(QSqlDatabase db, const QString &text, const Binds &binds,
                         bool ignoreErrors) {
    QSqlQuery q(db);
    bool ok = q.prepare(text);
    if (ok) {
        for (const QString &name : placeholdersOf(text)) {
            QVariant value;
            for (const auto &[n, v] : binds)
                if (n.compare(name, Qt::CaseInsensitive) == 0)
                    value = v;
            q.addBindValue(value);
        }
        ok = q.exec();
    }
    if (!ok && !ignoreErrors)
        RaiseError(MessageOf(q.lastError()));
    return ok;
}

// The kernel's sources of one folder, run in name order through a driver script written into
// the folder; only the files of the database's version.
void SetupSteps::loadSources(const QString &folder, const Target &target, SchemaUser user,
                             bool sys) {
    QString mask;
    switch (dm_.GetRdbmsVersion(target.db)) {
    case 8:
        mask = QStringLiteral("*.wrap8i");
        break;
    case 9:
        mask = QStringLiteral("*.wrap9i");
        break;
    case 10:
        mask = QStringLiteral("*.wrap10g");
        break;
    default:
        return;
    }
    QStringList files;
    ListFiles(program_ + folder, mask, files, warn_);
    if (files.isEmpty())
        return;
    const QString path = enter(folder);
    QStringList lines;
    if (sys)
        lines << QStringLiteral("conn sys/&1@&2 as sysdba;");
    lines << QStringLiteral("set define off") << QStringLiteral("set echo off")
          << QStringLiteral("set feed off");
    for (const QString &file : std::as_const(files))
        lines << QLatin1Char('@') + QDir::toNativeSeparators(file) + QLatin1Char(';');
    lines << QStringLiteral("exit;") << QString();
    QFile driver(path + QStringLiteral("/create_sources.sql"));
    if (!driver.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        RaiseError(
            QStringLiteral("Cannot write %1: %2").arg(driver.fileName(), driver.errorString()));
    driver.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit());
    driver.close();
    if (sys)
        run(path, QString(), driver.fileName(), {target.fields.sysPassword, target.fields.service},
            {0});
    else
        run(path,
            wordOf(user) + QLatin1Char('/') + passwordOf(user) + QLatin1Char('@') +
                target.fields.service,
            QStringLiteral("create_sources.sql"), {});
}

} // namespace nevral::setup
