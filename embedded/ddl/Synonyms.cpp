// CREATE and DROP SYNONYM, private and public.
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

void Session::createSynonym(const SynonymStatement &s) {
    QString owner;
    if (s.isPublic) {
        requireDba();
        owner = QStringLiteral("PUBLIC");
    } else {
        owner = ownerOf(s.synonym);
    }
    Dictionary dict(*db_);
    std::optional<ObjectInfo> existing = dict.findObject(owner, s.synonym.name);
    if (existing && (existing->type != SynonymObject || !s.orReplace))
        raise(955);
    if (!s.isPublic && s.target.owner.isEmpty() && s.target.name == s.synonym.name &&
        s.target.link.isEmpty())
        raise(1471);
    ddl([&] {
        if (existing)
            dict.removeObject(existing->id);
        const qint64 id = dict.addObject(owner, s.synonym.name, SynonymObject);
        dict.addSynonym(id, s.target.owner.isEmpty() ? schema_ : s.target.owner, s.target.name,
                        s.target.link.isEmpty() ? QVariant() : QVariant(s.target.link));
        revalidateViews();
    });
}

void Session::dropSynonym(const DropStatement &s) {
    QString owner;
    if (s.isPublic) {
        requireDba();
        owner = QStringLiteral("PUBLIC");
    } else {
        owner = ownerOf(s.object);
    }
    std::optional<ObjectInfo> found = Dictionary(*db_).findObject(owner, s.object.name);
    if (!found || found->type != SynonymObject)
        raise(s.isPublic ? 1432 : 1434);
    ddl([&] {
        Dictionary(*db_).removeObject(found->id);
        revalidateViews();
    });
}

} // namespace nevdb
