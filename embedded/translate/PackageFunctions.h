#pragma once

// The functions of Oracle's built-in packages that SQL and PL/SQL call by their package's
// name: DBMS_CRYPTO (AES through OpenSSL, random bytes, hashes), DBMS_ASSERT (the checks of
// names and literals that keep values out of statement texts), UTL_RAW and UTL_I18N (text to
// RAW and back) and HEXTORAW/RAWTOHEX. A RAW value is its hexadecimal text, as Oracle shows
// it where text is expected.

#include "embedded/storage/Sqlite.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace nevdb {

struct PackageFunction {
    const char *oracle; // PACKAGE.NAME, or NAME for a plain function
    const char *sqlite; // the SQLite function registered for it
    const char *type;   // the Oracle type of its result
    int min, max;       // how many arguments
};

// The function of that qualified name (SYS. in front allowed), if the engine has it.
const PackageFunction *packageFunction(const QStringList &parts);
// The value of a package constant such as DBMS_CRYPTO.ENCRYPT_AES256, if it is one.
std::optional<qint64> packageConstant(const QStringList &parts);
// The package a function belongs to (empty for a plain function).
QString packageOf(const PackageFunction &f);

// The SQLite functions behind them, registered with the engine's others (SqlFunctions.cpp).
namespace packages {
using Impl = void(sqlite3_context *, int, sqlite3_value **);
Impl hexToRaw, castToRaw, castToVarchar2, rawLength;                           // RAW
Impl cryptoEncrypt, cryptoDecrypt, cryptoRandomBytes, cryptoHash;              // DBMS_CRYPTO
Impl assertNoop, enquoteLiteral, enquoteName, simpleSqlName, qualifiedSqlName, // DBMS_ASSERT
    schemaName, sqlObjectName;
} // namespace packages

} // namespace nevdb
