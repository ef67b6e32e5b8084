#include "FaultInjection.h"

#include <QtGlobal>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sqlite3.h>
#include <unistd.h>

namespace nevdb::fault {

namespace {

std::atomic<long> counted{0};
long crashAt = 0; // 0: never
bool trace = false;

void count(const char *what, const char *file) {
    const long n = ++counted;
    if (trace)
        std::fprintf(stderr, "nevdb step %ld: %s %s\n", n, what, file ? file : "");
    if (crashAt > 0 && n == crashAt) {
        std::fflush(stderr);
        ::kill(::getpid(), SIGKILL);
    }
}

// The file layer: SQLite's own ("unix") under a thin wrapper that counts what changes a
// file. The wrapper's file object is followed in memory by the real one.
sqlite3_vfs *real = nullptr;
sqlite3_vfs counting;

struct CountingFile {
    sqlite3_file base;
    sqlite3_file *real;
    const char *name;
};

sqlite3_file *realOf(sqlite3_file *f) {
    return reinterpret_cast<CountingFile *>(f)->real;
}

int xClose(sqlite3_file *f) {
    sqlite3_file *r = realOf(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int xRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int xWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
    count("write", reinterpret_cast<CountingFile *>(f)->name);
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size) {
    count("truncate", reinterpret_cast<CountingFile *>(f)->name);
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int xSync(sqlite3_file *f, int flags) {
    count("sync", reinterpret_cast<CountingFile *>(f)->name);
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int xLock(sqlite3_file *f, int lock) {
    return realOf(f)->pMethods->xLock(realOf(f), lock);
}
int xUnlock(sqlite3_file *f, int lock) {
    return realOf(f)->pMethods->xUnlock(realOf(f), lock);
}
int xCheckReservedLock(sqlite3_file *f, int *out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int xSectorSize(sqlite3_file *f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int xDeviceCharacteristics(sqlite3_file *f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int xShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file *f) {
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int xShmUnmap(sqlite3_file *f, int deleteFlag) {
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int xFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p) {
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, p);
}

const sqlite3_io_methods methods = {3,
                                    xClose,
                                    xRead,
                                    xWrite,
                                    xTruncate,
                                    xSync,
                                    xFileSize,
                                    xLock,
                                    xUnlock,
                                    xCheckReservedLock,
                                    xFileControl,
                                    xSectorSize,
                                    xDeviceCharacteristics,
                                    xShmMap,
                                    xShmLock,
                                    xShmBarrier,
                                    xShmUnmap,
                                    xFetch,
                                    xUnfetch};

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags) {
    auto *file = reinterpret_cast<CountingFile *>(f);
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->name = name;
    file->base.pMethods = nullptr;
    const int rc = real->xOpen(real, name, file->real, flags, outFlags);
    if (file->real->pMethods)
        file->base.pMethods = &methods;
    return rc;
}

} // namespace

void installFromEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        crashAt = qEnvironmentVariableIntValue("NEVDB_CRASH_AT");
        trace = qEnvironmentVariableIsSet("NEVDB_CRASH_TRACE");
        if (crashAt <= 0 && !trace)
            return;
        real = sqlite3_vfs_find(nullptr);
        counting = *real;
        counting.zName = "nevdb-counting";
        counting.szOsFile = int(sizeof(CountingFile)) + real->szOsFile;
        counting.xOpen = xOpen;
        sqlite3_vfs_register(&counting, 1);
    });
}

void step(const char *what) {
    if (crashAt > 0 || trace)
        count("commit step", what);
}

} // namespace nevdb::fault
