#pragma once

// The one way the tests wait for what another thread, process or the event loop does: Qt's
// QTest::qWaitFor, which lets the event loop run (queued signals, deferred deletions) and
// sleeps between looks. It is QtCore's (not QtTest's QTest header, which would bring the
// widgets' qApp into programs that have no QApplication).

#include <QtCore/qtestsupport_core.h>
#include <functional>

namespace nevral::test {

// Until `done` comes true, at most `ms`; whether it did.
inline bool waitUntil(const std::function<bool()> &done, int ms = 20000) {
    return QTest::qWaitFor(done, ms);
}

// Lets the event loop run for `ms` (a window settling before its picture is taken).
inline void settle(int ms) {
    QTest::qWait(ms);
}

} // namespace nevral::test
