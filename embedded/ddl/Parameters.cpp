// ALTER SESSION and ALTER SYSTEM.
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

void Session::alterSession(const SetParameterStatement &s) {
    static const QStringList known = {"NLS_DATE_FORMAT",
                                      "NLS_LANGUAGE",
                                      "NLS_TERRITORY",
                                      "NLS_NUMERIC_CHARACTERS",
                                      "NLS_SORT",
                                      "NLS_COMP",
                                      "NLS_DATE_LANGUAGE",
                                      "NLS_TIMESTAMP_FORMAT",
                                      "NLS_CURRENCY",
                                      "NLS_LENGTH_SEMANTICS",
                                      "TIME_ZONE",
                                      "CURRENT_SCHEMA",
                                      "SQL_TRACE",
                                      "OPTIMIZER_MODE",
                                      "GLOBAL_NAMES",
                                      "EVENTS",
                                      "SKIP_UNUSABLE_INDEXES",
                                      "COMMIT_WRITE",
                                      "CURSOR_SHARING",
                                      "SORT_AREA_SIZE",
                                      "HASH_AREA_SIZE",
                                      "DB_FILE_MULTIBLOCK_READ_COUNT",
                                      "STATISTICS_LEVEL",
                                      "TRACEFILE_IDENTIFIER",
                                      "PLSQL_WARNINGS",
                                      "PLSQL_OPTIMIZE_LEVEL",
                                      "OPTIMIZER_INDEX_COST_ADJ"};
    for (const auto &[name, value] : s.settings) {
        if (!known.contains(name))
            raise(2248);
        if (name == QLatin1String("CURRENT_SCHEMA")) {
            if (!Dictionary(*db_).userId(value))
                raise(1435);
            schema_ = value;
            cache_.clear();
            continue;
        }
        if (name == QLatin1String("NLS_DATE_FORMAT") ||
            name == QLatin1String("NLS_TIMESTAMP_FORMAT"))
            formatDate(QDateTime::currentDateTime(), value); // ORA-01821 for a bad format
        nls_.insert(name, value);
    }
}

void Session::alterSystem(const SetParameterStatement &s) {
    if (!s.killSession.isEmpty()) {
        // 'sid,serial#': the victim's running statement fails with ORA-00028 within about a
        // second (it looks at the registry while it runs).
        requireDba();
        const QStringList parts = s.killSession.split(QLatin1Char(','));
        bool sidOk = false, serialOk = false;
        const qint64 sid = parts.value(0).trimmed().toLongLong(&sidOk);
        const qint64 serial = parts.value(1).trimmed().toLongLong(&serialOk);
        if (parts.size() != 2 || !sidOk || !serialOk)
            throw OraError(26, QStringLiteral("missing or invalid session ID"));
        if (sid == sessionRow_)
            throw OraError(27, QStringLiteral("cannot kill current session"));
        if (!registry_->kill(sid, serial))
            throw OraError(30, QStringLiteral("User session ID does not exist."));
        return;
    }
    requireDba();
    for (const auto &[name, value] : s.settings)
        if (db_->scalar(QStringLiteral(R"(SELECT 1 FROM "SYS.PARAMETER$" WHERE "NAME" = ?)"),
                        {name.toLower()})
                .isNull())
            raise(2065);
    ddl([&] {
        for (const auto &[name, value] : s.settings) {
            Dictionary dict(*db_);
            const int type = dict.parameterType(name);
            if ((type == 3 || type == 6) && !parseNumber(value))
                raise(2097);
            dict.setParameter(name, value);
        }
    });
}

} // namespace nevdb
