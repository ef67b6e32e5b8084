#pragma once

// Who may do what with an object, decided from one database's SYS.GRANT$ as Oracle decides
// it: the owner may do everything; others need an object privilege granted to them, to
// PUBLIC or to one of their roles, or the ANY system privilege of that access. The ANY
// privileges do not reach the objects of SYS (only SELECT ANY DICTIONARY reads them), so
// that no DBA can break the dictionary by accident. Inside a definer's-rights unit and a
// view, roles do not count: only what was granted to the owner directly.

#include "embedded/storage/Sqlite.h"

#include <QString>
#include <QStringList>

namespace nevdb {

enum class Access { Select, Insert, Update, Delete, Execute, Alter, Index, References };

// Whose privileges decide a statement: the user, and whether their roles count.
struct Grantee {
    QString user;
    bool roles = true;
};

class Privileges {
public:
    // `schema` names an attached database (a link's target); empty for the main one.
    explicit Privileges(SqliteConnection &db, const QString &schema = QString())
        : db_(db), schema_(schema) {}

    // The names whose grants count for the grantee: the user, PUBLIC and, when roles count,
    // every role granted to them directly or through other roles.
    QStringList holders(const Grantee &g);
    bool hasSystemPrivilege(const Grantee &g, const QString &privilege);
    bool isDba(const Grantee &g);
    // 0 when the access is allowed; otherwise the error to raise: ORA-00942 when the grantee
    // holds no privilege at all on the object (it does not exist for them), else ORA-01031.
    int check(const Grantee &g, const QString &owner, const QString &name, int objectType,
              Access access);
    // Whether the grantee may grant the privilege on the object to others.
    bool mayGrant(const Grantee &g, const QString &owner, const QString &name,
                  const QString &privilege);
    // Whether the name is a role (a predefined one or one made by CREATE ROLE).
    bool isRole(const QString &name);

    static QString privilegeName(Access access);

    // The grant of a privilege to a grantee: a system privilege or a role when owner and name
    // are null, else on that object.
    struct GrantKey {
        QString grantee, privilege;
        QVariant owner, name;
    };
    bool isGranted(const GrantKey &key);
    void addGrant(const GrantKey &key, const QString &grantor, bool grantable);
    // Granted again with the right to pass it on.
    void makeGrantable(const GrantKey &key);
    void removeGrant(const GrantKey &key);
    // A Java permission (DBMS_JAVA.GRANT_PERMISSION): kind and name in one.
    void addJavaPermission(const QVariant &grantee, const QVariant &permissionType,
                           const QVariant &permissionName, const QVariant &action,
                           const QString &grantor);

private:
    QString sql(const QString &text) const;
    bool holdsSystemPrivilege(const QStringList &holders, const QString &privilege);
    QVariantList grantRow(const GrantKey &key) const {
        return {key.grantee, key.privilege, key.owner, key.name};
    }
    // Whether the holders' grants allow the access (no owner or SYS shortcut).
    bool allows(const QStringList &holders, const QString &owner, const QString &name,
                int objectType, Access access);
    bool holdsObjectPrivilege(const QStringList &holders, const QString &owner, const QString &name,
                              const QStringList &privileges, bool grantableOnly = false);

    SqliteConnection &db_;
    QString schema_;
};

} // namespace nevdb
