#include "PackageFunctions.h"

#include "SqlFunctionArgs.h"
#include "embedded/OraError.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

namespace nevdb {

namespace {

const PackageFunction kPackageFunctions[] = {
    {"HEXTORAW", "ora_hextoraw", "RAW", 1, 1},
    {"RAWTOHEX", "ora_hextoraw", "VARCHAR2", 1, 1},
    {"UTL_RAW.CAST_TO_RAW", "ora_cast_to_raw", "RAW", 1, 1},
    {"UTL_RAW.CAST_TO_VARCHAR2", "ora_cast_to_varchar2", "VARCHAR2", 1, 1},
    {"UTL_RAW.LENGTH", "ora_raw_length", "NUMBER", 1, 1},
    {"UTL_I18N.STRING_TO_RAW", "ora_cast_to_raw", "RAW", 1, 2},
    {"UTL_I18N.RAW_TO_CHAR", "ora_cast_to_varchar2", "VARCHAR2", 1, 2},
    {"DBMS_CRYPTO.ENCRYPT", "ora_crypto_encrypt", "RAW", 3, 4},
    {"DBMS_CRYPTO.DECRYPT", "ora_crypto_decrypt", "RAW", 3, 4},
    {"DBMS_CRYPTO.RANDOMBYTES", "ora_crypto_randombytes", "RAW", 1, 1},
    {"DBMS_CRYPTO.HASH", "ora_crypto_hash", "RAW", 2, 2},
    {"DBMS_ASSERT.NOOP", "ora_assert_noop", "VARCHAR2", 1, 1},
    {"DBMS_ASSERT.ENQUOTE_LITERAL", "ora_assert_enquote_literal", "VARCHAR2", 1, 1},
    {"DBMS_ASSERT.ENQUOTE_NAME", "ora_assert_enquote_name", "VARCHAR2", 1, 2},
    {"DBMS_ASSERT.SIMPLE_SQL_NAME", "ora_assert_simple_sql_name", "VARCHAR2", 1, 1},
    {"DBMS_ASSERT.QUALIFIED_SQL_NAME", "ora_assert_qualified_sql_name", "VARCHAR2", 1, 1},
    {"DBMS_ASSERT.SCHEMA_NAME", "ora_assert_schema_name", "VARCHAR2", 1, 1},
    {"DBMS_ASSERT.SQL_OBJECT_NAME", "ora_assert_sql_object_name", "VARCHAR2", 1, 1},
};

struct Constant {
    const char *name;
    qint64 value;
};

const Constant kConstants[] = {
    {"DBMS_CRYPTO.HASH_MD4", 1},         {"DBMS_CRYPTO.HASH_MD5", 2},
    {"DBMS_CRYPTO.HASH_SH1", 3},         {"DBMS_CRYPTO.HASH_SH256", 4},
    {"DBMS_CRYPTO.HASH_SH384", 5},       {"DBMS_CRYPTO.HASH_SH512", 6},
    {"DBMS_CRYPTO.ENCRYPT_DES", 1},      {"DBMS_CRYPTO.ENCRYPT_3DES_2KEY", 2},
    {"DBMS_CRYPTO.ENCRYPT_3DES", 3},     {"DBMS_CRYPTO.ENCRYPT_AES128", 6},
    {"DBMS_CRYPTO.ENCRYPT_AES192", 7},   {"DBMS_CRYPTO.ENCRYPT_AES256", 8},
    {"DBMS_CRYPTO.ENCRYPT_RC4", 129},    {"DBMS_CRYPTO.CHAIN_CBC", 256},
    {"DBMS_CRYPTO.CHAIN_CFB", 512},      {"DBMS_CRYPTO.CHAIN_ECB", 768},
    {"DBMS_CRYPTO.CHAIN_OFB", 1024},     {"DBMS_CRYPTO.PAD_PKCS5", 4096},
    {"DBMS_CRYPTO.PAD_NONE", 8192},      {"DBMS_CRYPTO.PAD_ZERO", 12288},
    {"DBMS_CRYPTO.DES_CBC_PKCS5", 4353}, {"DBMS_CRYPTO.DES3_CBC_PKCS5", 4355},
};

QString qualifiedName(QStringList parts) {
    if (parts.size() > 1 && parts.first() == QLatin1String("SYS"))
        parts.removeFirst();
    return parts.join(QLatin1Char('.'));
}

void resultRaw(sqlite3_context *ctx, const QByteArray &bytes) {
    resultText(ctx, QString::fromLatin1(bytes.toHex().toUpper()));
}

// A RAW argument: its hexadecimal text (ORA-01465 when it is not one).
QByteArray rawOf(sqlite3_value *v) {
    const QByteArray text = textOf(v).trimmed().toLatin1();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    if (!hex.match(QString::fromLatin1(text)).hasMatch())
        throw OraError(1465, QStringLiteral("invalid hex number"));
    // An odd number of digits reads as if a 0 led it, as Oracle reads it.
    return QByteArray::fromHex(text.size() % 2 ? QByteArray("0") + text : text);
}

qint64 integerOf(sqlite3_value *v) {
    return sqlite3_value_int64(v);
}

} // namespace

namespace packages {

// ---- RAW ----

void hexToRaw(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultRaw(ctx, rawOf(a[0]));
}

void castToRaw(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultRaw(ctx, textOf(a[0]).toUtf8());
}

void castToVarchar2(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, QString::fromUtf8(rawOf(a[0])));
}

void rawLength(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, rawOf(a[0]).size());
}

// ---- DBMS_CRYPTO ----

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] static void cryptoError(int code, const QString &text) {
    ERR_clear_error(); // OpenSSL's own account of it stays out of the next call's
    throw OraError(code, text);
}

// The cipher of a DBMS_CRYPTO cipher suite (algorithm + chaining + padding).
static const EVP_CIPHER *cipherOf(qint64 suite, int *padding) {
    const qint64 algorithm = suite & 0xFF, chaining = suite & 0xF00, pad = suite & 0xF000;
    *padding = pad == 0 || pad == 4096 ? 1 : pad == 8192 ? 0 : -1;
    if (*padding < 0)
        cryptoError(28827, QStringLiteral("The specified cipher suite is not defined"));
    const int mode = chaining == 0 || chaining == 256 ? 0
                     : chaining == 512                ? 1
                     : chaining == 768                ? 2
                     : chaining == 1024               ? 3
                                                      : -1;
    if (mode < 0)
        cryptoError(28827, QStringLiteral("The specified cipher suite is not defined"));
    using Maker = const EVP_CIPHER *(*)();
    static const std::array<std::array<Maker, 4>, 3> aes = {{
        {EVP_aes_128_cbc, EVP_aes_128_cfb128, EVP_aes_128_ecb, EVP_aes_128_ofb},
        {EVP_aes_192_cbc, EVP_aes_192_cfb128, EVP_aes_192_ecb, EVP_aes_192_ofb},
        {EVP_aes_256_cbc, EVP_aes_256_cfb128, EVP_aes_256_ecb, EVP_aes_256_ofb},
    }};
    if (algorithm >= 6 && algorithm <= 8)
        return aes[size_t(algorithm - 6)][size_t(mode)]();
    cryptoError(28827, QStringLiteral("The specified cipher suite is not defined"));
}

static QByteArray crypt(Args a, int argc, bool encrypt) {
    const QByteArray source = rawOf(a[0]);
    if (isNull(a[1]))
        cryptoError(28829, QStringLiteral("no value for cipher suite to be used"));
    int padding = 1;
    const EVP_CIPHER *cipher = cipherOf(integerOf(a[1]), &padding);
    const QByteArray key = rawOf(a[2]);
    if (key.size() < EVP_CIPHER_key_length(cipher))
        cryptoError(28234, QStringLiteral("key length too short"));
    QByteArray iv = argc > 3 && !isNull(a[3]) ? rawOf(a[3]) : QByteArray();
    iv = iv.leftJustified(EVP_CIPHER_iv_length(cipher), '\0', true);
    CipherContext c(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!c || EVP_CipherInit_ex(c.get(), cipher, nullptr,
                                reinterpret_cast<const unsigned char *>(key.constData()),
                                reinterpret_cast<const unsigned char *>(iv.constData()),
                                encrypt ? 1 : 0) != 1)
        cryptoError(28817, QStringLiteral("PL/SQL function returned an error."));
    EVP_CIPHER_CTX_set_padding(c.get(), padding);
    QByteArray out(source.size() + EVP_CIPHER_block_size(cipher) + 16, '\0');
    int written = 0, last = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(c.get(), o, &written,
                         reinterpret_cast<const unsigned char *>(source.constData()),
                         int(source.size())) != 1 ||
        EVP_CipherFinal_ex(c.get(), o + written, &last) != 1)
        cryptoError(28817, QStringLiteral("PL/SQL function returned an error."));
    out.truncate(written + last);
    return out;
}

void cryptoEncrypt(sqlite3_context *ctx, int argc, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultRaw(ctx, crypt(a, argc, true));
}

void cryptoDecrypt(sqlite3_context *ctx, int argc, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultRaw(ctx, crypt(a, argc, false));
}

void cryptoRandomBytes(sqlite3_context *ctx, int, Args a) {
    const qint64 n = integerOf(a[0]);
    if (n < 1 || n > 4096)
        raise(6502);
    QByteArray bytes(int(n), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(n)) != 1)
        cryptoError(28817, QStringLiteral("PL/SQL function returned an error."));
    resultRaw(ctx, bytes);
}

void cryptoHash(sqlite3_context *ctx, int, Args a) {
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    static const QHash<qint64, QCryptographicHash::Algorithm> algorithms = {
        {1, QCryptographicHash::Md4},    {2, QCryptographicHash::Md5},
        {3, QCryptographicHash::Sha1},   {4, QCryptographicHash::Sha256},
        {5, QCryptographicHash::Sha384}, {6, QCryptographicHash::Sha512},
    };
    const auto it = algorithms.find(integerOf(a[1]));
    if (it == algorithms.end())
        cryptoError(28827, QStringLiteral("The specified cipher suite is not defined"));
    resultRaw(ctx, QCryptographicHash::hash(rawOf(a[0]), *it));
}

// ---- DBMS_ASSERT ----

static const QRegularExpression &simpleName() {
    // An unquoted name, or a quoted one in which every quote is doubled.
    static const QRegularExpression re(
        QStringLiteral(R"re(^\s*([A-Za-z][A-Za-z0-9_$#]*|"([^"]|"")+")\s*$)re"));
    return re;
}

void assertNoop(sqlite3_context *ctx, int, Args a) {
    sqlite3_result_value(ctx, a[0]);
}

void enquoteLiteral(sqlite3_context *ctx, int, Args a) {
    QString text = textOf(a[0]);
    // Quotes inside must come in pairs: a lone one would end the literal early.
    const QString inner =
        text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')) && text.size() >= 2
            ? text.mid(1, text.size() - 2)
            : text;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] != QLatin1Char('\''))
            continue;
        if (i + 1 >= inner.size() || inner[i + 1] != QLatin1Char('\''))
            raise(6502);
        ++i;
    }
    resultText(ctx, QLatin1Char('\'') + inner + QLatin1Char('\''));
}

void enquoteName(sqlite3_context *ctx, int argc, Args a) {
    QString text = textOf(a[0]);
    const bool capitalize = argc < 2 || isNull(a[1]) || sqlite3_value_int64(a[1]) != 0 ||
                            textOf(a[1]).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
    if (text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')) && text.size() >= 2) {
        const QString inner = text.mid(1, text.size() - 2);
        if (inner.contains(QRegularExpression(QStringLiteral(R"re((^|[^"])"([^"]|$))re"))))
            raise(6502);
        return resultText(ctx, text);
    }
    if (text.contains(QLatin1Char('"')))
        raise(6502);
    resultText(ctx, QLatin1Char('"') + (capitalize ? text.toUpper() : text) + QLatin1Char('"'));
}

void simpleSqlName(sqlite3_context *ctx, int, Args a) {
    if (!simpleName().match(textOf(a[0])).hasMatch())
        throw OraError(44003, QStringLiteral("invalid SQL name"));
    sqlite3_result_value(ctx, a[0]);
}

// Names joined by dots, with an optional @link of such names.
static bool isQualifiedName(const QString &text) {
    static const QString part =
        QStringLiteral(R"re(\s*([A-Za-z][A-Za-z0-9_$#]*|"([^"]|"")+")\s*)re");
    static const QRegularExpression re(QStringLiteral("^%1(\\.%1)*(@%1(\\.%1)*)?$").arg(part));
    return re.match(text).hasMatch();
}

void qualifiedSqlName(sqlite3_context *ctx, int, Args a) {
    if (!isQualifiedName(textOf(a[0])))
        throw OraError(44004, QStringLiteral("invalid qualified SQL name"));
    sqlite3_result_value(ctx, a[0]);
}

// The dictionary name of one part: quoted as written, else in capitals.
static QString dictionaryName(QString part) {
    part = part.trimmed();
    if (part.startsWith(QLatin1Char('"')))
        return part.mid(1, part.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return part.toUpper();
}

// A lookup in the dictionary of the database the statement runs in.
static bool rowExists(sqlite3_context *ctx, const char *sql, const QStringList &binds) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(sqlite3_context_db_handle(ctx), sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw OraError(600, QStringLiteral("internal error code, arguments: [dictionary]"));
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(stmt, &sqlite3_finalize);
    for (int i = 0; i < binds.size(); ++i) {
        const QByteArray b = binds[i].toUtf8();
        sqlite3_bind_text(stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    return sqlite3_step(stmt) == SQLITE_ROW;
}

void schemaName(sqlite3_context *ctx, int, Args a) {
    // The name as stored: SCHEMA_NAME('shop') is no schema, as in Oracle.
    const QString name = textOf(a[0]);
    if (name.isEmpty() ||
        !rowExists(ctx, R"(SELECT 1 FROM "SYS.USER$" WHERE "NAME" = ? AND "TYPE#" = 1)", {name}))
        throw OraError(44001, QStringLiteral("invalid schema"));
    sqlite3_result_value(ctx, a[0]);
}

void sqlObjectName(sqlite3_context *ctx, int, Args a) {
    const QString text = textOf(a[0]);
    if (!isQualifiedName(text) || text.contains(QLatin1Char('@')))
        throw OraError(44002, QStringLiteral("invalid object name"));
    QStringList parts;
    static const QRegularExpression split(QStringLiteral(R"re(\.(?=(?:[^"]*"[^"]*")*[^"]*$))re"));
    for (const QString &p : text.split(split))
        parts.append(dictionaryName(p));
    SessionContext *session = sessionOf(ctx);
    const QString schema =
        parts.size() > 1 ? parts[0]
        : session ? session->sysContext(QStringLiteral("USERENV"), QStringLiteral("CURRENT_SCHEMA"))
                  : QStringLiteral("SYS");
    const QString name = parts.value(parts.size() > 1 ? 1 : 0);
    const bool found =
        parts.size() <= 2 &&
        (rowExists(ctx,
                   R"(SELECT 1 FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                      WHERE u."NAME" = ? AND o."NAME" = ?)",
                   {schema, name}) ||
         (parts.size() == 1 &&
          rowExists(ctx,
                    R"(SELECT 1 FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                       WHERE u."NAME" = 'PUBLIC' AND o."NAME" = ?)",
                    {name})));
    if (!found)
        throw OraError(44002, QStringLiteral("invalid object name"));
    sqlite3_result_value(ctx, a[0]);
}

} // namespace packages

const PackageFunction *packageFunction(const QStringList &parts) {
    const QString name = qualifiedName(parts);
    for (const PackageFunction &f : kPackageFunctions)
        if (name == QLatin1String(f.oracle))
            return &f;
    return nullptr;
}

std::optional<qint64> packageConstant(const QStringList &parts) {
    const QString name = qualifiedName(parts);
    for (const Constant &c : kConstants)
        if (name == QLatin1String(c.name))
            return c.value;
    return std::nullopt;
}

QString packageOf(const PackageFunction &f) {
    return QString::fromLatin1(f.oracle).section(QLatin1Char('.'), 0, -2);
}

} // namespace nevdb
