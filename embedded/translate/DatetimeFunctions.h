#pragma once

// The SQL functions of TIMESTAMP and INTERVAL values. A timestamp is kept as the text of a
// date with its fraction after it ("2026-12-13 21:11:29.5"), an INTERVAL YEAR TO MONTH as a
// number of months and an INTERVAL DAY TO SECOND as a number of seconds; the translator knows
// which a value is from its type and calls these by name.

#include <sqlite3.h>

namespace nevdb::datetime {

using Impl = void(sqlite3_context *, int, sqlite3_value **);

Impl systimestamp;     // ora_systimestamp(): now, to the microsecond
Impl toTimestamp;      // ora_to_timestamp(text[, format])
Impl timestampText;    // ora_ts_to_char(timestamp, format or NULL, fraction digits)
Impl addSeconds;       // ora_ts_add(timestamp, seconds)
Impl addMonths;        // ora_add_interval_months(date or timestamp, months): ORA-01839
Impl difference;       // ora_ts_diff(a, b): a - b in seconds
Impl intervalText;     // ora_interval_text(value, 'Y' or 'S', leading, fractional)
Impl toInterval;       // ora_to_interval(text, 'Y' or 'S'): TO_YMINTERVAL, TO_DSINTERVAL
Impl numberToInterval; // ora_numto_interval(n, unit, 'Y' or 'S'): NUMTOYMINTERVAL ...
Impl extract;          // ora_extract(field, value, 'D', 'Y' or 'S')

// ora_store's kinds 'T' (TIMESTAMP: args[4] is the fraction's digits), 'Y' and 'S' (INTERVAL:
// args[3] the leading precision, args[4] the fraction's digits).
void store(sqlite3_context *ctx, char kind, sqlite3_value **args);

} // namespace nevdb::datetime
