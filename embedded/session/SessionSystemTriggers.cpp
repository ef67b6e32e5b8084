// System triggers: BEFORE and AFTER triggers on DDL events (TRUNCATE, CREATE, ALTER, DROP,
// GRANT, REVOKE, or DDL for all of them) of the whole database or of one schema. They run
// inside the DDL's transaction, so an error raised there stops the DDL.
#include "Session.h"
#include "embedded/OraError.h"

#include <QScopedValueRollback>

namespace nevdb {

std::optional<Session::DdlEvent> Session::ddlEventOf(const Statement &ast) const {
    const QString &s = schema_;
    auto event = [](const QString &sysevent, const QString &type, const ObjectName &object,
                    const QString &schema) {
        return DdlEvent{sysevent, object.owner.isEmpty() ? schema : object.owner, object.name,
                        type};
    };
    switch (ast.kind) {
    case StatementKind::CreateTable:
        return event("CREATE", "TABLE", static_cast<const CreateTableStatement &>(ast).table, s);
    case StatementKind::AlterTable:
        return event("ALTER", "TABLE", static_cast<const AlterTableStatement &>(ast).table, s);
    case StatementKind::CreateIndex:
        return event("CREATE", "INDEX", static_cast<const CreateIndexStatement &>(ast).index, s);
    case StatementKind::CreateView:
        return event("CREATE", "VIEW", static_cast<const CreateViewStatement &>(ast).view, s);
    case StatementKind::CreateSequence:
    case StatementKind::AlterSequence:
        return event(ast.kind == StatementKind::CreateSequence ? "CREATE" : "ALTER", "SEQUENCE",
                     static_cast<const SequenceStatement &>(ast).sequence, s);
    case StatementKind::CreateSynonym:
        return event("CREATE", "SYNONYM", static_cast<const SynonymStatement &>(ast).synonym, s);
    case StatementKind::CreateDatabaseLink:
        return event("CREATE", "DATABASE LINK",
                     static_cast<const DatabaseLinkStatement &>(ast).link, s);
    case StatementKind::CreateUser:
    case StatementKind::AlterUser:
        return DdlEvent{ast.kind == StatementKind::CreateUser ? "CREATE" : "ALTER", QString(),
                        static_cast<const UserStatement &>(ast).user, "USER"};
    case StatementKind::CreateTablespace:
        return DdlEvent{"CREATE", QString(), static_cast<const TablespaceStatement &>(ast).name,
                        "TABLESPACE"};
    case StatementKind::Grant:
    case StatementKind::Revoke: {
        const auto &g = static_cast<const GrantStatement &>(ast);
        const QString sysevent = ast.kind == StatementKind::Grant ? "GRANT" : "REVOKE";
        if (g.object.name.isEmpty())
            return DdlEvent{sysevent, QString(), QString(), "SYSTEM PRIVILEGE"};
        return event(sysevent, "OBJECT PRIVILEGE", g.object, s);
    }
    case StatementKind::TruncateTable:
        return event("TRUNCATE", "TABLE", static_cast<const DropStatement &>(ast).object, s);
    case StatementKind::DropTable:
    case StatementKind::DropIndex:
    case StatementKind::DropView:
    case StatementKind::DropSequence:
    case StatementKind::DropSynonym:
    case StatementKind::DropUser:
    case StatementKind::DropTablespace:
    case StatementKind::DropDatabaseLink:
    case StatementKind::DropPlSqlUnit: {
        const auto &d = static_cast<const DropStatement &>(ast);
        static const QHash<StatementKind, QString> types{
            {StatementKind::DropTable, "TABLE"},
            {StatementKind::DropIndex, "INDEX"},
            {StatementKind::DropView, "VIEW"},
            {StatementKind::DropSequence, "SEQUENCE"},
            {StatementKind::DropSynonym, "SYNONYM"},
            {StatementKind::DropUser, "USER"},
            {StatementKind::DropTablespace, "TABLESPACE"},
            {StatementKind::DropDatabaseLink, "DATABASE LINK"}};
        const QString type = types.value(ast.kind, d.objectType);
        if (ast.kind == StatementKind::DropUser || ast.kind == StatementKind::DropTablespace)
            return DdlEvent{"DROP", QString(), d.object.name, type};
        return event("DROP", type, d.object, d.isPublic ? QStringLiteral("PUBLIC") : s);
    }
    default:
        return std::nullopt;
    }
}

void Session::fireSystemTriggers(const QString &timing) {
    if (!ddlEvent_)
        return;
    QList<qint64> due;
    {
        SqliteStatement s(
            *db_,
            QStringLiteral(
                R"(SELECT "OBJ#", "EVENTS" FROM "SYS.TRIGGER$" WHERE "BASE_TYPE" IN ('DATABASE', 'SCHEMA')
               AND "ENABLED" = 1 AND "TIMING" = ? AND ("BASE_TYPE" = 'DATABASE' OR "BASEOBJECT" = ?)
               AND "OBJ#" NOT IN (SELECT o."OBJ#" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                                  WHERE ? = 'TRIGGER' AND u."NAME" = ? AND o."NAME" = ?)
               ORDER BY "OBJ#")"));
        // A trigger does not fire for the statement that creates it.
        s.bindAll({timing, userId_, ddlEvent_->type, ddlEvent_->owner, ddlEvent_->name});
        while (s.step()) {
            const QStringList events = s.value(1).toString().split(QStringLiteral(" OR "));
            if (events.contains(ddlEvent_->sysevent) || events.contains(QLatin1String("DDL")))
                due.append(s.value(0).toLongLong());
        }
    }
    // The trigger's statements belong to the DDL's transaction, which ddl() opened.
    const QScopedValueRollback<bool> transaction(transaction_.open, true);
    runStatementTriggers(due, QChar());
}

} // namespace nevdb
