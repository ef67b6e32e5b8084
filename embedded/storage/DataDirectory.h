#pragma once

#include <QString>
#include <QStringList>

namespace nevdb {

// Settings of a new database.
struct DatabaseOptions {
    QString sysPassword = QStringLiteral("change_on_install");
    QString systemPassword = QStringLiteral("manager");
    QString globalName; // default: SID + "." + domain
    QString domain = QStringLiteral("WORLD");
    QString version = QStringLiteral("10.2.0.1.0");
    QString hostName; // default: this computer's name
};

// The folder that holds one SQLite file per database, named after its SID.
class DataDirectory {
public:
    // $NEVRAL_DATA, or ~/.local/share/nevral/databases.
    static QString defaultPath();

    explicit DataDirectory(const QString &path = defaultPath());

    const QString &path() const { return path_; }
    QString fileOf(const QString &sid) const; // the file of a SID (upper-cased name)
    bool exists(const QString &sid) const;
    QStringList list() const;

    // Creates the database with its dictionary, SYS and SYSTEM, the base tablespaces and
    // parameters. ORA-01501-style error when it exists already.
    void create(const QString &sid, const DatabaseOptions &options = {});
    void drop(const QString &sid);

private:
    QString path_;
};

// Makes the files and folders this process creates from now on readable by its user alone
// (umask 077): databases, logs, spool files and generated scripts hold passwords. Every
// program calls it first thing.
void keepNewFilesPrivate();

// A password in the form kept in the dictionary: never the clear text.
// A file kept beside a database file: "ORCL.db" and ".sessions.db" give "ORCL.sessions.db".
QString fileBeside(const QString &databaseFile, const QString &suffix);

QString passwordHash(const QString &user, const QString &password);

// The reversible form of a database link's password (the link must log in with it).
QString hidePassword(const QString &password);
QString revealPassword(const QString &hidden);

} // namespace nevdb
