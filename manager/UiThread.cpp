#include "UiThread.h"

#include <QCoreApplication>
#include <QThread>

namespace nevral {

void runOnUiThread(const std::function<void()> &work) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

void postToUiThread(QObject *context, std::function<void()> work) {
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace nevral
