#include "SqlFunctions.h"

#include "Dictionary.h"

namespace nevdb {

namespace {

void resultText(sqlite3_context *ctx, const QString &text) {
    if (text.isEmpty()) { // '' is NULL
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray b = text.toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// ora_object_type(type#): the OBJECT_TYPE text of DBA_OBJECTS.
void objectType(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, objectTypeName(sqlite3_value_int(argv[0])));
}

// ora_user(): the session's user, as USER returns it.
void currentUser(sqlite3_context *ctx, int, sqlite3_value **) {
    const auto *session = static_cast<const SessionContext *>(sqlite3_user_data(ctx));
    resultText(ctx, session ? session->currentUser() : QStringLiteral("SYS"));
}

} // namespace

void registerFunctions(SqliteConnection &db, const SessionContext *session) {
    void *data = const_cast<SessionContext *>(session);
    sqlite3_create_function_v2(db.handle(), "ora_object_type", 1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, objectType, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db.handle(), "ora_user", 0, SQLITE_UTF8, data, currentUser, nullptr,
                               nullptr, nullptr);
}

} // namespace nevdb
