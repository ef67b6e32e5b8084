// libFuzzer target: any bytes as a SQL statement through the tokenizer and the parser; each
// input parses or ends in an Oracle error, nothing else.
#include "embedded/OraError.h"
#include "embedded/sql/Parser.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        nevdb::parseStatement(text);
    } catch (const nevdb::OraError &) {
    }
    return 0;
}
