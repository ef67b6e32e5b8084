#pragma once

// The values PL/SQL computes with, and its errors: what the interpreter's parts share.

#include "Interpreter.h"
#include "embedded/OraError.h"

#include <QVariant>

namespace nevdb::plsql {

constexpr int kNoDataFound = 100;
constexpr int kUserException = -1; // internal: no ORA- number; SQLCODE gives +1

PlsqlError fromOra(const OraError &e);
// What SQL and the caller of a block see of a PL/SQL error: an unhandled user exception is
// ORA-06510, NO_DATA_FOUND ORA-01403, any other its own code and text.
OraError toOra(const PlsqlError &e);
[[noreturn]] void fail(int code, const QString &text);
[[noreturn]] void valueError(const QString &detail);
bool isNumeric(const QVariant &v);
double toNumber(const QVariant &v);
QVariant numberValue(double d);
QString textOf(const QVariant &v);
// NULL as PL/SQL sees it: no value, or an empty text.
bool isNull(const QVariant &v);

} // namespace nevdb::plsql
