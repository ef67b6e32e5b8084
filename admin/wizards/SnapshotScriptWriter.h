#pragma once

// The snapshot script: for every flow the administrator defined, the SQL*Plus lines that
// build its replication objects on the source, prepare its target, and at the end register
// the flows in the catalog and schedule their jobs. One writer serves the wizard, nevralctl
// and the tests; what it reads from the databases comes through SnapshotScriptSource.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QSqlDatabase;

namespace nevral {

// One key column of a source table as RPL_CONS_COLUMNS_PK describes it.
struct KeyColumn {
    QString name, dataType;
    QVariant precision, scale, length;
};

// What the script needs from the repository and, over its links, from the source databases.
class SnapshotScriptSource {
public:
    virtual ~SnapshotScriptSource() = default;
    virtual QString dbName() = 0;                                           // KOLMBAR.GET_DB_NAME
    virtual QString password(const QString &sid, const QString &owner) = 0; // GET_PASS
    // GET_NAME with its nine arguments; the empty name when the call fails.
    virtual QString name(const QStringList &arguments) = 0;
    // The key's column definitions, and its column names, in key order.
    virtual QList<KeyColumn> keyColumns(const QString &sid, const QString &owner,
                                        const QString &table) = 0;
    virtual QStringList keyColumnNames(const QString &sid, const QString &owner,
                                       const QString &table) = 0;
    // Get_Ddl_Table: the target table's definition.
    virtual QString tableDdl(const QString &sid, const QString &owner, const QString &table,
                             const QString &dataTablespace, const QString &indexTablespace) = 0;
};

// The source over the repository connection (to be used on the connection's thread).
class RepositoryScriptSource : public SnapshotScriptSource {
public:
    explicit RepositoryScriptSource(QSqlDatabase &db) : db_(db) {}
    QString dbName() override;
    QString password(const QString &sid, const QString &owner) override;
    QString name(const QStringList &arguments) override;
    QList<KeyColumn> keyColumns(const QString &sid, const QString &owner,
                                const QString &table) override;
    QStringList keyColumnNames(const QString &sid, const QString &owner,
                               const QString &table) override;
    QString tableDdl(const QString &sid, const QString &owner, const QString &table,
                     const QString &dataTablespace, const QString &indexTablespace) override;

private:
    QSqlDatabase &db_;
};

// Pieces both replication scripts are made of.
// A field of a flow's row as text; a number field as plain decimal text (empty when empty).
QString flowText(const QVariantMap &flow, const char *field);
QString flowNumber(const QVariantMap &flow, const char *field);
// "prompt /****...****/": the line above and below a flow's title.
QString scriptBanner();
// The three prompt lines above an object the script builds: "prompt ** OWNER.NAME  (Kind) ".
QStringList objectBanner(const QString &object, const QString &kind);

// Writes a script's lines to `path`, each ended by CR LF, readable and writable by its owner
// only (scripts hold passwords); the file appears whole or not at all. Raises NevralError.
void writeScriptFile(const QString &path, const QStringList &lines);

// Joins as a text list's comma text does: "," between entries, an entry holding a blank, a
// control character, a double quote or a comma in double quotes (its own doubled).
QString commaText(const QStringList &entries);

class SnapshotScriptWriter {
public:
    explicit SnapshotScriptWriter(SnapshotScriptSource &source) : source_(source) {}

    // Progress: the run's length, then one call per step; `cancelled` is asked before each
    // flow and after the last (a cancel ends the run with nothing). All optional.
    std::function<void(int length)> started;
    std::function<void()> step;
    std::function<bool()> cancelled;

    // The script's lines for the flows (rows with the fields of TEMPORARY_FLOWS); `spool` is
    // the file its first line spools to. Empty when there is no flow or a cancel stopped it.
    // Raises NevralError with the database's message on a failure.
    QStringList lines(const QList<QVariantMap> &flows, const QString &spool);

    // Writes the script to directory/baseName.sql (its spool baseName.log beside it), lines
    // ended by CR LF, readable and writable by its owner only (it holds passwords); the file
    // appears whole or not at all. Returns its path, or an empty text when nothing was
    // written (no flow, cancelled).
    QString write(const QList<QVariantMap> &flows, const QString &directory,
                  const QString &baseName);

private:
    SnapshotScriptSource &source_;
};

} // namespace nevral
