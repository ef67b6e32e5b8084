// libFuzzer target: any bytes as a PL/SQL unit or block through the PL/SQL parser.
#include "embedded/OraError.h"
#include "embedded/plsql/PlsqlParser.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        nevdb::plsql::parsePlsql(text);
    } catch (const nevdb::OraError &) {
    }
    return 0;
}
