#pragma once

// The hourglass pointer while it lives, restored whatever happens (only where there is a
// pointer to change: a program without a screen has none).

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace nevral {

struct HourglassCursor {
    const bool shown = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    HourglassCursor() {
        if (shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~HourglassCursor() {
        if (shown)
            QGuiApplication::restoreOverrideCursor();
    }
    HourglassCursor(const HourglassCursor &) = delete;
    HourglassCursor &operator=(const HourglassCursor &) = delete;
};

} // namespace nevral
