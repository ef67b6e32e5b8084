// GRANT and REVOKE of system and object privileges and roles.
#include "DdlHelpers.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/catalog/Privileges.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/session/Session.h"
#include "embedded/sql/Parser.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <cmath>

namespace nevdb {

using namespace ddl;

void Session::grantDdl(const GrantStatement &s) {
    Dictionary dict(*db_);
    for (const QString &grantee : s.grantees)
        if (grantee != QLatin1String("PUBLIC") && !dict.userId(grantee))
            raise(1917, {grantee});
    const bool objectGrant = !s.object.name.isEmpty();
    ObjectInfo object;
    if (objectGrant) {
        NameContext context = defaultContext();
        std::optional<ObjectInfo> found = dict.resolve(context.user, s.object.owner, s.object.name);
        // The engine's built-in packages are SYS's, granted as Oracle's are.
        static const QStringList builtinPackages = plsql::Interpreter::builtinPackageNames();
        if (!found && (s.object.owner.isEmpty() || s.object.owner == QLatin1String("SYS")) &&
            builtinPackages.contains(s.object.name)) {
            found = ObjectInfo();
            found->owner = QStringLiteral("SYS");
            found->name = s.object.name;
            found->type = PackageObject;
        }
        if (!found)
            raise(942);
        object = *found;
        static const QStringList known = {"SELECT",        "INSERT",
                                          "UPDATE",        "DELETE",
                                          "ALTER",         "INDEX",
                                          "REFERENCES",    "EXECUTE",
                                          "ALL",           "ALL PRIVILEGES",
                                          "DEBUG",         "READ",
                                          "WRITE",         "ON COMMIT REFRESH",
                                          "QUERY REWRITE", "FLASHBACK"};
        Privileges privileges(*db_);
        for (const QString &p : s.privileges) {
            if (!known.contains(p))
                raise(990);
            // The owner grants; others pass on what they hold WITH GRANT OPTION.
            if (s.kind == StatementKind::Grant &&
                !privileges.mayGrant(currentGrantee(), object.owner, object.name, p))
                raise(1031);
            if (s.kind == StatementKind::Revoke && object.owner != currentGrantee().user &&
                !isDba() &&
                db_->scalar(
                       QStringLiteral(
                           R"(SELECT 1 FROM "SYS.GRANT$" WHERE "OWNER" = ? AND "TABLE_NAME" = ? AND "PRIVILEGE" = ? AND "GRANTOR" = ?)"),
                       {object.owner, object.name, p, currentGrantee().user})
                    .isNull())
                raise(1927);
        }
    } else {
        requireDba();
    }
    ddl([&] {
        Privileges grants(*db_);
        for (const QString &grantee : s.grantees) {
            for (const QString &privilege : s.privileges) {
                const Privileges::GrantKey key{grantee, privilege,
                                               objectGrant ? QVariant(object.owner) : QVariant(),
                                               objectGrant ? QVariant(object.name) : QVariant()};
                if (s.kind == StatementKind::Revoke) {
                    if (!grants.isGranted(key))
                        objectGrant ? raise(1927) : raise(1952, {grantee});
                    grants.removeGrant(key);
                } else if (grants.isGranted(key)) {
                    if (s.withOption) // granted again, now with the right to pass it on
                        grants.makeGrantable(key);
                } else {
                    grants.addGrant(key, currentGrantee().user, s.withOption);
                }
            }
        }
    });
}

} // namespace nevdb
