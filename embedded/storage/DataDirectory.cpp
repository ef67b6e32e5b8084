#include "DataDirectory.h"

#include "Sqlite.h"
#include "embedded/OraError.h"
#include "embedded/catalog/Dictionary.h"
#include "embedded/session/AutonomousJournal.h"
#include "embedded/session/SessionRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace nevdb {

QString DataDirectory::defaultPath() {
    const QString configured = qEnvironmentVariable("NEVRAL_DATA");
    if (!configured.isEmpty())
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/share/nevral/databases");
}

DataDirectory::DataDirectory(const QString &path) : path_(path) {}

QString DataDirectory::fileOf(const QString &sid) const {
    return path_ + QLatin1Char('/') + sid.trimmed().toUpper() + QStringLiteral(".db");
}

bool DataDirectory::exists(const QString &sid) const {
    return !sid.trimmed().isEmpty() && QFile::exists(fileOf(sid));
}

QStringList DataDirectory::list() const {
    QStringList sids;
    const QStringList files =
        QDir(path_).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        if (!f.endsWith(QLatin1String(".sessions.db")) &&
            !f.endsWith(QLatin1String(".autonomous.db")))
            sids.append(f.chopped(3));
    return sids;
}

void DataDirectory::create(const QString &sid, const DatabaseOptions &options) {
    const QString name = sid.trimmed().toUpper();
    static const QRegularExpression valid(QStringLiteral("^[A-Z][A-Z0-9_$#]{0,29}$"));
    if (!valid.match(name).hasMatch())
        throw OraError(2778,
                       QStringLiteral("Name given for the database is not valid: %1").arg(sid));
    if (!QDir().mkpath(path_))
        throw OraError(
            1501, QStringLiteral("CREATE DATABASE failed: cannot create folder %1").arg(path_));
    // The databases hold password hashes, link passwords and the catalog's encrypted ones:
    // the folder is its owner's alone, and so is each file (SQLite gives its -wal and -shm
    // files the database file's permissions).
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (exists(name))
        throw OraError(
            1501, QStringLiteral("CREATE DATABASE failed: database %1 already exists").arg(name));
    const QString file = fileOf(name);
    try {
        {
            QFile empty(file);
            if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                !empty.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
                throw OraError(1501, QStringLiteral("CREATE DATABASE failed: cannot create %1: %2")
                                         .arg(file, empty.errorString()));
        }
        SqliteConnection db(file);
        DatabaseOptions o = options;
        if (o.hostName.isEmpty())
            o.hostName = QHostInfo::localHostName();
        if (o.globalName.isEmpty())
            o.globalName =
                name + (o.domain.isEmpty() ? QString() : QLatin1Char('.') + o.domain.toUpper());
        createDictionary(db, name, o);
    } catch (...) {
        QFile::remove(file);
        throw;
    }
}

void DataDirectory::drop(const QString &sid) {
    if (!exists(sid))
        raise(12154);
    const QString file = fileOf(sid);
    for (const QString &beside : {SessionRegistry::fileFor(file), AutonomousJournal::fileFor(file)})
        for (const QString &f :
             {beside, beside + QStringLiteral("-wal"), beside + QStringLiteral("-shm")})
            QFile::remove(f);
    for (const QString &f : {file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
        QFile::remove(f);
    if (!QFile::remove(file))
        throw OraError(1109, QStringLiteral("database not open: cannot remove %1").arg(file));
}

QString fileBeside(const QString &databaseFile, const QString &suffix) {
    QString f = databaseFile;
    if (f.endsWith(QLatin1String(".db")))
        f.chop(3);
    return f + suffix;
}

QString passwordHash(const QString &user, const QString &password) {
    // Oracle compares passwords case-insensitively unless they were quoted; the user name
    // salts the hash as Oracle's own verifier does.
    const QByteArray data = (user.toUpper() + QLatin1Char('/') + password.toUpper()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

namespace {
const QByteArray kLinkKey = QByteArrayLiteral("nevral-embedded-database-link");
}

QString hidePassword(const QString &password) {
    QByteArray b = password.toUtf8();
    for (int i = 0; i < b.size(); ++i)
        b[i] = char(b[i] ^ kLinkKey[i % kLinkKey.size()]);
    return QString::fromLatin1(b.toBase64());
}

QString revealPassword(const QString &hidden) {
    QByteArray b = QByteArray::fromBase64(hidden.toLatin1());
    for (int i = 0; i < b.size(); ++i)
        b[i] = char(b[i] ^ kLinkKey[i % kLinkKey.size()]);
    return QString::fromUtf8(b);
}

void keepNewFilesPrivate() {
    ::umask(077);
}

} // namespace nevdb
