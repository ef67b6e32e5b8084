#include "Privileges.h"

#include "Dictionary.h"

namespace nevdb {

namespace {

const QStringList &predefinedRoles() {
    static const QStringList roles = {"DBA", "CONNECT", "RESOURCE"};
    return roles;
}

// The ANY privilege that stands for an access to an object of that type.
QString anyPrivilege(Access access, int objectType) {
    const bool sequence = objectType == SequenceObject;
    switch (access) {
    case Access::Select:
        return sequence ? QStringLiteral("SELECT ANY SEQUENCE")
                        : QStringLiteral("SELECT ANY TABLE");
    case Access::Insert:
        return QStringLiteral("INSERT ANY TABLE");
    case Access::Update:
        return QStringLiteral("UPDATE ANY TABLE");
    case Access::Delete:
        return QStringLiteral("DELETE ANY TABLE");
    case Access::Execute:
        return QStringLiteral("EXECUTE ANY PROCEDURE");
    case Access::Alter:
        return sequence ? QStringLiteral("ALTER ANY SEQUENCE") : QStringLiteral("ALTER ANY TABLE");
    case Access::Index:
        return QStringLiteral("CREATE ANY INDEX");
    case Access::References:
        return QString();
    }
    return QString();
}

} // namespace

QString Privileges::privilegeName(Access access) {
    switch (access) {
    case Access::Select:
        return QStringLiteral("SELECT");
    case Access::Insert:
        return QStringLiteral("INSERT");
    case Access::Update:
        return QStringLiteral("UPDATE");
    case Access::Delete:
        return QStringLiteral("DELETE");
    case Access::Execute:
        return QStringLiteral("EXECUTE");
    case Access::Alter:
        return QStringLiteral("ALTER");
    case Access::Index:
        return QStringLiteral("INDEX");
    case Access::References:
        return QStringLiteral("REFERENCES");
    }
    return QString();
}

QString Privileges::sql(const QString &text) const {
    return Dictionary(db_, schema_).sql(text);
}

bool Privileges::isRole(const QString &name) {
    if (predefinedRoles().contains(name))
        return true;
    return !db_.scalar(
                   sql(QStringLiteral(
                       R"(SELECT 1 FROM "SYS.USER$" WHERE "NAME" = ? AND "TYPE#" = 0 AND "NAME" <> 'PUBLIC')")),
                   {name})
                .isNull();
}

QStringList Privileges::holders(const Grantee &g) {
    QStringList names{g.user, QStringLiteral("PUBLIC")};
    if (!g.roles)
        return names;
    // SYSTEM is the DBA the database is created with.
    if (g.user == QLatin1String("SYSTEM"))
        names.append(QStringLiteral("DBA"));
    // Roles granted to the user, to PUBLIC or to a role already found, until none is new.
    for (qsizetype i = 0; i < names.size(); ++i) {
        SqliteStatement s(
            db_,
            sql(QStringLiteral(
                R"(SELECT "PRIVILEGE" FROM "SYS.GRANT$" WHERE "GRANTEE" = ? AND "TABLE_NAME" IS NULL)")));
        s.bind(1, names[i]);
        while (s.step()) {
            const QString privilege = s.value(0).toString();
            if (!names.contains(privilege) && isRole(privilege))
                names.append(privilege);
        }
    }
    return names;
}

bool Privileges::hasSystemPrivilege(const Grantee &g, const QString &privilege) {
    return g.user == QLatin1String("SYS") || holdsSystemPrivilege(holders(g), privilege);
}

// The DBA role carries every system privilege; ALL PRIVILEGES grants them all at once.
bool Privileges::holdsSystemPrivilege(const QStringList &holders, const QString &privilege) {
    if (holders.contains(QLatin1String("DBA")))
        return true;
    for (const QString &holder : holders) {
        const QVariant v = db_.scalar(
            sql(QStringLiteral(
                R"(SELECT 1 FROM "SYS.GRANT$" WHERE "GRANTEE" = ? AND "TABLE_NAME" IS NULL AND "PRIVILEGE" IN (?, 'ALL PRIVILEGES'))")),
            {holder, privilege});
        if (!v.isNull())
            return true;
    }
    return false;
}

// All system privileges, as the DBA role or ALL PRIVILEGES (which a definer's-rights unit
// keeps) give them.
bool Privileges::isDba(const Grantee &g) {
    return hasSystemPrivilege(g, QStringLiteral("ALL PRIVILEGES"));
}

bool Privileges::holdsObjectPrivilege(const QStringList &holders, const QString &owner,
                                      const QString &name, const QStringList &privileges,
                                      bool grantableOnly) {
    for (const QString &holder : holders) {
        SqliteStatement s(
            db_,
            sql(QStringLiteral(
                R"(SELECT "PRIVILEGE", "GRANTABLE" FROM "SYS.GRANT$" WHERE "GRANTEE" = ? AND "OWNER" = ? AND "TABLE_NAME" = ?)")));
        s.bindAll({holder, owner, name});
        while (s.step()) {
            const QString privilege = s.value(0).toString();
            if (grantableOnly && s.value(1).toString() != QLatin1String("YES"))
                continue;
            if (privileges.isEmpty() || privileges.contains(privilege) ||
                privilege == QLatin1String("ALL") || privilege == QLatin1String("ALL PRIVILEGES"))
                return true;
        }
    }
    return false;
}

int Privileges::check(const Grantee &g, const QString &owner, const QString &name, int objectType,
                      Access access) {
    if (g.user == QLatin1String("SYS") || g.user == owner)
        return 0;
    const QStringList names = holders(g);
    if (allows(names, owner, name, objectType, access))
        return 0;
    const bool seesIt =
        holdsObjectPrivilege(names, owner, name, {}) ||
        (access != Access::Select && allows(names, owner, name, objectType, Access::Select));
    return seesIt ? 1031 : 942;
}

bool Privileges::allows(const QStringList &holders, const QString &owner, const QString &name,
                        int objectType, Access access) {
    QStringList wanted{privilegeName(access)};
    if (access == Access::Select)
        wanted.append(QStringLiteral("READ"));
    if (holdsObjectPrivilege(holders, owner, name, wanted))
        return true;
    // The dictionary: readable with SELECT ANY DICTIONARY, changed by SYS alone.
    if (owner == QLatin1String("SYS"))
        return access == Access::Select &&
               holdsSystemPrivilege(holders, QStringLiteral("SELECT ANY DICTIONARY"));
    const QString any = anyPrivilege(access, objectType);
    return !any.isEmpty() && holdsSystemPrivilege(holders, any);
}

bool Privileges::mayGrant(const Grantee &g, const QString &owner, const QString &name,
                          const QString &privilege) {
    if (g.user == QLatin1String("SYS") || g.user == owner)
        return true;
    if (owner != QLatin1String("SYS") &&
        hasSystemPrivilege(g, QStringLiteral("GRANT ANY OBJECT PRIVILEGE")))
        return true;
    QStringList wanted{privilege};
    if (privilege == QLatin1String("ALL") || privilege == QLatin1String("ALL PRIVILEGES"))
        wanted.clear(); // any grantable privilege lets its holder pass on what they hold
    return holdsObjectPrivilege({g.user}, owner, name, wanted, true);
}

namespace {
const char *const kGrantMatch =
    R"("GRANTEE" = ? AND "PRIVILEGE" = ? AND "OWNER" IS ? AND "TABLE_NAME" IS ?)";
} // namespace

bool Privileges::isGranted(const GrantKey &key) {
    return !db_.scalar(sql(QStringLiteral(R"(SELECT 1 FROM "SYS.GRANT$" WHERE )") +
                           QLatin1String(kGrantMatch)),
                       grantRow(key))
                .isNull();
}

void Privileges::addGrant(const GrantKey &key, const QString &grantor, bool grantable) {
    db_.scalar(sql(QStringLiteral(R"(INSERT INTO "SYS.GRANT$" VALUES (?, ?, ?, ?, ?, ?))")),
               {key.grantee, key.privilege, key.owner, key.name, grantor,
                grantable ? QStringLiteral("YES") : QStringLiteral("NO")});
}

void Privileges::makeGrantable(const GrantKey &key) {
    db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.GRANT$" SET "GRANTABLE" = 'YES' WHERE )") +
                   QLatin1String(kGrantMatch)),
               grantRow(key));
}

void Privileges::removeGrant(const GrantKey &key) {
    db_.scalar(
        sql(QStringLiteral(R"(DELETE FROM "SYS.GRANT$" WHERE )") + QLatin1String(kGrantMatch)),
        grantRow(key));
}

void Privileges::addJavaPermission(const QVariant &grantee, const QVariant &permissionType,
                                   const QVariant &permissionName, const QVariant &action,
                                   const QString &grantor) {
    db_.scalar(
        sql(QStringLiteral(
            R"(INSERT INTO "SYS.GRANT$" VALUES (upper(?), ?, 'JAVA', substr(? || ' ' || ?, 1, 128), ?, 'NO'))")),
        {grantee, action, permissionType, permissionName, grantor});
}

} // namespace nevdb
