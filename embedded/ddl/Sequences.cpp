// CREATE, ALTER and DROP SEQUENCE.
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

void Session::sequenceDdl(const SequenceStatement &s) {
    Dictionary dict(*db_);
    if (s.kind == StatementKind::CreateSequence) {
        const QString owner = ownerOf(s.sequence);
        if (!dict.userId(owner))
            raise(1918, {owner});
        checkNameFree(owner, s.sequence.name);
        const qint64 increment = sequenceNumber(s.increment);
        if (increment == 0)
            raise(4002);
        const QVariant minValue = s.hasMin && !s.minValue.isEmpty() ? sequenceBound(s.minValue)
                                  : increment > 0                   ? QVariant(qint64(1))
                                                                    : QVariant();
        const QVariant maxValue = s.hasMax && !s.maxValue.isEmpty() ? sequenceBound(s.maxValue)
                                  : increment < 0                   ? QVariant(qint64(-1))
                                                                    : QVariant();
        qint64 start = s.hasStart ? sequenceNumber(s.start)
                                  : (increment > 0 ? minValue.toLongLong() : maxValue.toLongLong());
        if (!minValue.isNull() && start < minValue.toLongLong())
            raise(4006);
        if (!maxValue.isNull() && start > maxValue.toLongLong())
            raise(4008);
        ddl([&] {
            const qint64 id = dict.addObject(owner, s.sequence.name, SequenceObject);
            dict.addSequence(id, increment, minValue, maxValue, s.cycle, s.order, s.cache, start);
        });
        return;
    }
    const ObjectInfo seq = resolveObject(s.sequence, defaultContext(), Lookup::Sequence);
    ownerOf(ObjectName{seq.owner, seq.name, QString()});
    if (s.hasStart)
        raise(2283);
    ddl([&] {
        if (s.hasIncrement) {
            if (sequenceNumber(s.increment) == 0)
                raise(4002);
            dict.setSequenceField(seq.id, "INCREMENT$", sequenceNumber(s.increment));
        }
        if (s.hasMin)
            dict.setSequenceField(seq.id, "MINVALUE", sequenceBound(s.minValue));
        if (s.hasMax)
            dict.setSequenceField(seq.id, "MAXVALUE", sequenceBound(s.maxValue));
        if (s.hasCycle)
            dict.setSequenceField(seq.id, "CYCLE#", s.cycle ? 1 : 0);
        if (s.hasCache)
            dict.setSequenceField(seq.id, "CACHE", s.cache);
    });
}

void Session::dropSequence(const DropStatement &s) {
    std::optional<ObjectInfo> found = Dictionary(*db_).findObject(ownerOf(s.object), s.object.name);
    if (!found || found->type != SequenceObject)
        raise(2289);
    ddl([&] { dropObjectStorage(*found); });
}

} // namespace nevdb
