// libFuzzer target: any bytes as what a user types into nevsql without a connection: its
// commands (SET, COLUMN, DEFINE, substitution, buffers) and statements, which are refused
// for want of a connection.
#include "embedded/storage/DataDirectory.h"
#include "tools/nevsql/Runner.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int argc = 1;
    static char name[] = "nevsql_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir folder;
    // HOST and ! would run shell commands: the input never gets that far.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &line : bytes.split('\n'))
        if (line.trimmed().toUpper().startsWith("HO") || line.trimmed().startsWith('!') ||
            line.trimmed().toUpper().startsWith("SPO") ||
            line.trimmed().toUpper().startsWith("SAV") || line.trimmed().startsWith('@') ||
            line.trimmed().toUpper().startsWith("STA") || line.trimmed().toUpper().startsWith("ED"))
            return 0;
    QString out;
    QTextStream terminal(&out);
    QByteArray inputBytes = bytes;
    QTextStream input(&inputBytes);
    const nevdb::DataDirectory databases(folder.path()); // the runner keeps a reference
    nevsql::Runner runner(databases, terminal, input, true);
    runner.runInput();
    return 0;
}
