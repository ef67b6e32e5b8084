#pragma once

// Waiting offscreen for what a window does on its worker threads, and finding a tree's nodes.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeWidgetItem>
#include <functional>

namespace nevral::test {

// Lets the event loop run until `done` (at most `ms`); whether it came true.
inline bool waitUntil(const std::function<bool()> &done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The child of `node` with the text, or null.
inline QTreeWidgetItem *childNamed(QTreeWidgetItem *node, const QString &text) {
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

} // namespace nevral::test
