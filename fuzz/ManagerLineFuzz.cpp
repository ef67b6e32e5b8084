// libFuzzer target: any bytes as a line of the manager's protocol, through what the server
// does with one: the fields it reads, the masking of secrets for its log and its echo.
#include "common/KeyValue.h"
#include "common/Log.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString line =
        QString::fromLocal8Bit(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString request = QStringLiteral("IP=127.0.0.1|") + line;
    for (const char *field : {"TYPE", "ACTION", "SID", "USER_NAME", "PASSWORD", "PROC_NAME"})
        nevral::ValueOf(QLatin1String(field), request);
    nevral::MaskSecrets(line);
    return 0;
}
