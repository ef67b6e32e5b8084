#include "TdmMain.h"

#include "common/HourglassCursor.h"

#include "common/Errors.h"
#include "common/SqlMessage.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace nevral {

namespace {
FieldDef field(const char *name, const char *label = "", bool required = false, bool key = false,
               bool hidden = false) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.label = QString::fromLatin1(label);
    f.required = required;
    f.key = key;
    f.hidden = hidden;
    return f;
}

FieldDef lookup(const char *name, const char *label, const char *keyField, LookupList &list,
                const char *listKey, const char *result) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.label = QString::fromLatin1(label);
    f.list = &list;
    f.keyField = QString::fromLatin1(keyField);
    f.listKey = QString::fromLatin1(listKey);
    f.result = QString::fromLatin1(result);
    return f;
}

// The catalog tables whose flows replicate the catalog itself: never deleted from here.
const QStringList kCatalogTables{
    "DAD$",     "FLOW$", "GROUP$",    "HTTP$",       "MANAGER$",    "MATERIALIZED_VIEW$",
    "SERVICE$", "SID$",  "SNAPSHOT$", "SOURCE_TAB$", "TARGET_TAB$", "USER$"};
} // namespace

TdmMain::TdmMain(QObject *parent) : QObject(parent) {
    auto make = [this](const char *table, QList<FieldDef> fields) {
        auto *set = new CachedDataSet(SQLConnectionSantovel, QString::fromLatin1(table),
                                      std::move(fields), this);
        connect(set, &CachedDataSet::applied, this,
                [this, set](int refused) { DataSetAfterPost(set, refused); });
        return set;
    };
    cltdsSIDS = make("MERIVAL.SID$",
                     {field("SID", "", true, true), field("HOST_NAME", "Host Name", true),
                      field("IP", "", true), field("SHORT_NAME", "Short Name", true),
                      field("DB_NAME", "Database Name"), field("DB_DOMAIN", "Database Domain"),
                      field("OS", "Sistema Operacional")});
    cltdsHTTPS = make("MERIVAL.HTTP$", {field("HTTP#", "", true, true),
                                        field("HOST_NAME", "Host Name"), field("IP")});
    cltdsDESCRIPTORS = make(
        "MERIVAL.DAD$",
        {lookup("LOOKUP_SID", "SID", "SID", sdsSIDS, "SID", "SID"),
         lookup("HTTP_LOOKUP", "Apache", "HTTP#", sdsHTTPS, "HTTP#", "HOST_NAME"),
         field("DAD_NAME", "Apache DAD Name", true, true),
         field("URL_ROOT", "Url Root", true, true), field("DESCRIPTOR_NAME", "Descriptor Name"),
         field("SID", "", true, true, true), field("HTTP#", "", true, true, true)});
    cltdsMANAGERS = make("MERIVAL.MANAGER$",
                         {field("MID#", "", true, true), field("HOST_NAME", "Host Name", true),
                          field("IP", "", true), field("PORT", "Port", true)});
    cltdsSERVICES =
        make("MERIVAL.SERVICE$",
             {lookup("LOOKUP_SID", "SID", "SID", sdsSIDS, "SID", "SID"),
              lookup("LOOKUP_MANAGER", "Manager", "MID#", sdsMANAGERS, "MID#", "HOST_NAME"),
              field("ORDER#", "Order", true), field("TIMEOUT", "Timeout"),
              field("SID", "", true, true, true), field("MID#", "", true, true, true)});
    cltdsUSERS = make("MERIVAL.USER$",
                      {lookup("LOOKUP_SID", "SID", "SID", sdsSIDS, "SID", "SID"),
                       field("OWNER", "Owner", true, true), field("PASSWORD", "Password", true),
                       field("SID", "", true, true, true)});
}

std::optional<QString> TdmMain::Connect(const QString &service, const QString &password) {
    const std::optional<QString> failure =
        SQLConnectionSantovel.open(service, QStringLiteral("SANTOVEL"), password);
    if (failure) {
        noteFailure(*failure);
        for (LookupList *l : {&sdsSIDS, &sdsHTTPS, &sdsMANAGERS})
            l->clear();
        return failure;
    }
    RefreshLookups();
    return std::nullopt;
}

void TdmMain::RefreshLookups() {
    for (LookupList *l : {&sdsSIDS, &sdsHTTPS, &sdsMANAGERS}) {
        try {
            l->reload(SQLConnectionSantovel);
        } catch (const NevralError &e) {
            l->clear();
            noteFailure(e.message());
        }
    }
}

void TdmMain::DataSetAfterPost(CachedDataSet *set, int refused) {
    if (refused == 0)
        RefreshLookups();
    else
        noteFailure(set->lastError()); // the rows are shown as stored again, silently
}

QString TdmMain::GetPassword(const QString &sid, const QString &owner) {
    return SQLConnectionSantovel.run(
        [&](QSqlDatabase &db) { return kernel::GetPass(db, sid, owner); });
}

void TdmMain::DeleteFlow(qint64 flow, bool dropTargetObjects) {
    const auto [owner, table] = SQLConnectionSantovel.run([flow](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select SOURCE_TABLE_OWNER, SOURCE_TABLE_NAME from "
                                 "RPL_FLOW_OBJECTS where flow# = :flow#"));
        q.addBindValue(flow); // by position: "#" is no character of a Qt placeholder name
        if (!q.exec())
            RaiseError(MessageOf(q.lastError()));
        return q.next() ? std::make_pair(q.value(0).toString(), q.value(1).toString())
                        : std::make_pair(QString(), QString());
    });
    if (owner == QLatin1String("MERIVAL") && kCatalogTables.contains(table))
        return;                      // a flow of the catalog itself
    const HourglassCursor hourglass; // also when the call fails
    SQLConnectionSantovel.run(
        [&](QSqlDatabase &db) { kernel::DeleteFlow(db, flow, dropTargetObjects); });
}

void TdmMain::noteFailure(const QString &message) {
    lastError_ = message;
    emit silentFailure(message);
}

} // namespace nevral
