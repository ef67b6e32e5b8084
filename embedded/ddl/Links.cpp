// CREATE and DROP DATABASE LINK.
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

void Session::createLink(const DatabaseLinkStatement &s) {
    qint64 owner = userId_;
    if (s.isPublic) {
        requireDba();
        owner = 1;
    }
    Dictionary dict(*db_);
    if (dict.linkExists(owner, s.link.name))
        raise(2011);
    ddl([&] {
        dict.addLink(owner, s.link.name, s.user.isEmpty() ? QVariant() : QVariant(s.user),
                     s.user.isEmpty() ? QVariant() : QVariant(hidePassword(s.password)),
                     s.usingText);
    });
}

void Session::dropLink(const DropStatement &s) {
    const qint64 owner = s.isPublic ? 1 : userId_;
    if (s.isPublic)
        requireDba();
    Dictionary dict(*db_);
    if (!dict.linkExists(owner, s.object.name))
        raise(2024);
    ddl([&] {
        dict.dropLink(owner, s.object.name);
        linkState_.attached.remove(s.object.name);
    });
}

} // namespace nevdb
