#include "OraError.h"

#include <QHash>
#include <QRegularExpression>

namespace nevdb {

namespace {
// Oracle's texts for the codes the engine raises: a table, one line per code, long for that.
const QHash<int, QString> &messages() {
    static const QHash<int, QString> m = {
        {1, QStringLiteral("unique constraint (%1) violated")},
        {28, QStringLiteral("your session has been killed")},
        {900, QStringLiteral("invalid SQL statement")},
        {901, QStringLiteral("invalid CREATE command")},
        {902, QStringLiteral("invalid datatype")},
        {903, QStringLiteral("invalid table name")},
        {904, QStringLiteral("\"%1\": invalid identifier")},
        {905, QStringLiteral("missing keyword")},
        {906, QStringLiteral("missing left parenthesis")},
        {907, QStringLiteral("missing right parenthesis")},
        {908, QStringLiteral("missing NULL keyword")},
        {909, QStringLiteral("invalid number of arguments")},
        {911, QStringLiteral("invalid character")},
        {913, QStringLiteral("too many values")},
        {917, QStringLiteral("missing comma")},
        {918, QStringLiteral("column ambiguously defined")},
        {920, QStringLiteral("invalid relational operator")},
        {921, QStringLiteral("unexpected end of SQL command")},
        {923, QStringLiteral("FROM keyword not found where expected")},
        {925, QStringLiteral("missing INTO keyword")},
        {926, QStringLiteral("missing VALUES keyword")},
        {927, QStringLiteral("missing equal sign")},
        {928, QStringLiteral("missing SELECT keyword")},
        {929, QStringLiteral("SQL command not properly ended")},
        {932, QStringLiteral("inconsistent datatypes: expected %1 got %2")},
        {933, QStringLiteral("SQL command not properly ended")},
        {936, QStringLiteral("missing expression")},
        {937, QStringLiteral("not a single-group group function")},
        {942, QStringLiteral("table or view does not exist")},
        {947, QStringLiteral("not enough values")},
        {955, QStringLiteral("name is already used by an existing object")},
        {957, QStringLiteral("duplicate column name")},
        {959, QStringLiteral("tablespace '%1' does not exist")},
        {972, QStringLiteral("identifier is too long")},
        {979, QStringLiteral("not a GROUP BY expression")},
        {1008, QStringLiteral("not all variables bound")},
        {1017, QStringLiteral("invalid username/password; logon denied")},
        {1031, QStringLiteral("insufficient privileges")},
        {1400, QStringLiteral("cannot insert NULL into (%1)")},
        {1407, QStringLiteral("cannot update (%1) to NULL")},
        {1403, QStringLiteral("no data found")},
        {1422, QStringLiteral("exact fetch returns more than requested number of rows")},
        {1427, QStringLiteral("single-row subquery returns more than one row")},
        {1430, QStringLiteral("column being added already exists in table")},
        {1438, QStringLiteral("value larger than specified precision allowed for this column")},
        {1476, QStringLiteral("divisor is equal to zero")},
        {1426, QStringLiteral("numeric overflow")},
        {1722, QStringLiteral("invalid number")},
        {1747, QStringLiteral("invalid user.table.column, table.column, or column specification")},
        {1756, QStringLiteral("quoted string not properly terminated")},
        {1796, QStringLiteral("this operator cannot be used with lists")},
        {1830, QStringLiteral("date format picture ends before converting entire input string")},
        {1839, QStringLiteral("date not valid for month specified")},
        {1841, QStringLiteral("(full) year must be between -4713 and +9999, and not be 0")},
        {1867, QStringLiteral("the interval is invalid")},
        {1873, QStringLiteral("the leading precision of the interval is too small")},
        {30081, QStringLiteral("invalid data type for datetime/interval arithmetic")},
        {30089, QStringLiteral("missing or invalid <datetime field>")},
        {30088, QStringLiteral("datetime/interval precision is out of range")},
        {30087, QStringLiteral("Adding two datetime values is not allowed")},
        {30076, QStringLiteral("invalid extract field for extract source")},
        {1760, QStringLiteral("illegal argument for function")},
        {25137, QStringLiteral("Data value out of range")},
        {1858, QStringLiteral("a non-numeric character was found where a numeric was expected")},
        {1861, QStringLiteral("literal does not match format string")},
        {1918, QStringLiteral("user '%1' does not exist")},
        {1920, QStringLiteral("user name '%1' conflicts with another user or role name")},
        {1922, QStringLiteral("CASCADE must be specified to drop '%1'")},
        {1940, QStringLiteral("cannot drop a user that is currently connected")},
        {2019, QStringLiteral("connection description for remote database not found")},
        {2024, QStringLiteral("database link not found")},
        {2260, QStringLiteral("table can have only one primary key")},
        {2261, QStringLiteral("such unique or primary key already exists in the table")},
        {2264, QStringLiteral("name already used by an existing constraint")},
        {2270, QStringLiteral("no matching unique or primary key for this column-list")},
        {2289, QStringLiteral("sequence does not exist")},
        {2290, QStringLiteral("check constraint (%1) violated")},
        {2291, QStringLiteral("integrity constraint (%1) violated - parent key not found")},
        {2292, QStringLiteral("integrity constraint (%1) violated - child record found")},
        {2443, QStringLiteral("Cannot drop constraint  - nonexistent constraint")},
        {2449, QStringLiteral("unique/primary keys in table referenced by foreign keys")},
        {4043, QStringLiteral("object %1 does not exist")},
        {8002, QStringLiteral("sequence %1.CURRVAL is not yet defined in this session")},
        {8004, QStringLiteral("sequence %1.NEXTVAL exceeds MAXVALUE and cannot be instantiated")},
        {8103, QStringLiteral("object no longer exists")},
        {1425, QStringLiteral("escape character must be character string of length 1")},
        {12154, QStringLiteral("TNS:could not resolve the connect identifier specified")},
        {1434, QStringLiteral("private synonym to be dropped does not exist")},
        {1432, QStringLiteral("public synonym to be dropped does not exist")},
        {1471, QStringLiteral("cannot create a synonym with same name as object")},
        {1543, QStringLiteral("tablespace '%1' already exists")},
        {2065, QStringLiteral("illegal option for ALTER SYSTEM")},
        {2096,
         QStringLiteral("specified initialization parameter is not modifiable with this option")},
        {2011, QStringLiteral("duplicate database link name")},
        {1002, QStringLiteral("fetch out of sequence")},
        {1001, QStringLiteral("invalid cursor")},
        {1741, QStringLiteral("illegal zero-length identifier")},
        {1740, QStringLiteral("missing double quote in identifier")},
        {3001, QStringLiteral("unimplemented feature")},
        {4098, QStringLiteral("trigger '%1' is invalid and failed re-validation")},
        {6550, QStringLiteral("line %1, column %2:\n%3")},
        {12899, QStringLiteral("value too large for column %1 (actual: %2, maximum: %3)")},
        {1790, QStringLiteral("expression must have same datatype as corresponding expression")},
        {1789, QStringLiteral("query block has incorrect number of result columns")},
        {1779, QStringLiteral("cannot modify a column which maps to a non key-preserved table")},
        {1752, QStringLiteral("cannot delete from view without exactly one key-preserved table")},
        {1733, QStringLiteral("virtual column not allowed here")},
        {934, QStringLiteral("group function is not allowed here")},
        {14196, QStringLiteral("Specified index cannot be used to enforce the constraint.")},
        {25175, QStringLiteral("no PRIMARY KEY constraint found")},
        {30483, QStringLiteral("window  functions are not allowed here")},
        {32038, QStringLiteral("number of WITH clause column names does not match number of "
                               "elements in select list")},
        {38104, QStringLiteral("Columns referenced in the ON Clause cannot be updated: %1")},
        {976, QStringLiteral("Specified pseudocolumn or operator not allowed here.")},
        {1436, QStringLiteral("CONNECT BY loop in user data")},
        {1788, QStringLiteral("CONNECT BY clause required in this query block")},
        {30002, QStringLiteral("SYS_CONNECT_BY_PATH function is not allowed here")},
        {30009, QStringLiteral("Not enough memory for CONNECT BY operation")},
        {30929, QStringLiteral("ORDER SIBLINGS BY clause not allowed here")},
        {30930, QStringLiteral("NOCYCLE keyword is required with CONNECT_BY_ISCYCLE pseudocolumn")},
        {1416, QStringLiteral("two tables cannot be outer-joined to each other")},
        {1468, QStringLiteral("a predicate may reference only one outer-joined table")},
        {1719, QStringLiteral("outer join operator (+) not allowed in operand of OR or IN")},
        {25156, QStringLiteral("old style outer join (+) cannot be used with ANSI joins")},
        {30563, QStringLiteral("outer join operator (+) is not allowed here")},
        {30926, QStringLiteral("unable to get a stable set of rows in the source tables")},
        {1843, QStringLiteral("not a valid month")},
        {910, QStringLiteral("specified length too long for its datatype")},
        {922, QStringLiteral("missing or invalid option")},
        {988, QStringLiteral("missing or invalid password(s)")},
        {990, QStringLiteral("missing or invalid privilege")},
        {998, QStringLiteral("must name this expression with a column alias")},
        {1408, QStringLiteral("such column list already indexed")},
        {1418, QStringLiteral("specified index does not exist")},
        {1435, QStringLiteral("user does not exist")},
        {1441, QStringLiteral("cannot decrease column length because some value is too big")},
        {1452, QStringLiteral("cannot CREATE UNIQUE INDEX; duplicate keys found")},
        {1549, QStringLiteral("tablespace not empty, use INCLUDING CONTENTS option")},
        {1727, QStringLiteral("numeric precision specifier is out of range (1 to 38)")},
        {1758, QStringLiteral("table must be empty to add mandatory (NOT NULL) column")},
        {1917, QStringLiteral("user or role '%1' does not exist")},
        {1919, QStringLiteral("role '%1' does not exist")},
        {1489, QStringLiteral("result of string concatenation is too long")},
        {6502, QStringLiteral("PL/SQL: numeric or value error")},
        {6519, QStringLiteral("active autonomous transaction detected and rolled back")},
        {4091, QStringLiteral("table %1.%2 is mutating, trigger/function may not see it")},
        {1921, QStringLiteral("role name '%1' conflicts with another user or role name")},
        {1927, QStringLiteral("cannot REVOKE privileges you did not grant")},
        {1952, QStringLiteral("system privileges not granted to '%1'")},
        {2266, QStringLiteral("unique/primary keys in table referenced by enabled foreign keys")},
        {2273, QStringLiteral("this unique/primary key is referenced by some foreign keys")},
        {2283, QStringLiteral("cannot alter starting sequence number")},
        {2293, QStringLiteral("cannot validate (%1) - check constraint violated")},
        {2296, QStringLiteral("cannot enable (%1) - null values found")},
        {2298, QStringLiteral("cannot validate (%1) - parent keys not found")},
        {2299, QStringLiteral("cannot validate (%1) - duplicate keys found")},
        {2429, QStringLiteral("cannot drop index used for enforcement of unique/primary key")},
        {2441, QStringLiteral("Cannot drop nonexistent primary key")},
        {2097, QStringLiteral("parameter cannot be modified because specified value is invalid")},
        {4002, QStringLiteral("INCREMENT must be a non-zero integer")},
        {4006, QStringLiteral("START WITH cannot be less than MINVALUE")},
        {4008, QStringLiteral("START WITH cannot be more than MAXVALUE")},

        {1732, QStringLiteral("data manipulation operation not legal on this view")},
        {4063, QStringLiteral("view \"%1\" has errors")},
        {1785, QStringLiteral("ORDER BY item must be the number of a SELECT-list expression")},
        {2201, QStringLiteral("sequence not allowed here")},
        {1446, QStringLiteral(
                   "cannot select ROWID from, or sample, a view with DISTINCT, GROUP BY, etc.")},
        {2003, QStringLiteral("invalid USERENV parameter")},
        {1847, QStringLiteral("day of month must be between 1 and last day of month")},
        {1821, QStringLiteral("date format not recognized")},
        {2287, QStringLiteral("sequence number not allowed here")},
        {2149, QStringLiteral("Specified partition does not exist")},
        {2248, QStringLiteral("invalid option for ALTER SESSION")},
        {600, QStringLiteral("internal error code, arguments: [%1]")},
    };
    return m;
}
} // namespace

OraError::OraError(int code, const QString &text)
    : std::runtime_error(oraMessage(code, text).toStdString()), code_(code), text_(text) {}

QString OraError::message() const {
    return oraMessage(code_, text_);
}

QString oraMessage(int code, const QString &text) {
    return QStringLiteral("ORA-%1: %2").arg(code, 5, 10, QLatin1Char('0')).arg(text);
}

std::optional<OraError> parseOraMessage(const QString &message) {
    static const QRegularExpression oracle(QStringLiteral(R"(^ORA-(\d{5}): (.*)$)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = oracle.match(message);
    if (!m.hasMatch())
        return std::nullopt;
    return OraError(m.captured(1).toInt(), m.captured(2));
}

QString withoutOraPrefix(const QString &message) {
    const std::optional<OraError> e = parseOraMessage(message);
    return e ? e->text() : message;
}

QString errorNumberMessage(qint64 code) {
    if (code == 0)
        return QStringLiteral("ORA-0000: normal, successful completion");
    if (code == 1)
        return QStringLiteral("User-Defined Exception");
    if (code == 100)
        return oraMessage(1403, messages().value(1403));
    if (code > 0)
        return QStringLiteral("%1: non-ORACLE exception ").arg(-code);
    const int number = int(qMin<qint64>(-code, 999999999));
    if (number >= 20000 && number <= 20999) // raised by applications with a text of their own
        return oraMessage(number, QString());
    return oraMessage(
        number, messages().value(number, QStringLiteral("Message %1 not found;  product=RDBMS; "
                                                        "facility=ORA")
                                             .arg(number)));
}

void raise(int code, const QStringList &args) {
    QString text = messages().value(code, QStringLiteral("error %1").arg(code));
    for (int i = 0; i < args.size(); ++i)
        text.replace(QStringLiteral("%") + QString::number(i + 1), args[i]);
    throw OraError(code, text);
}

void raiseUnsupported(const QString &construct) {
    throw OraError(3001, QStringLiteral("unimplemented feature: %1").arg(construct));
}

} // namespace nevdb
