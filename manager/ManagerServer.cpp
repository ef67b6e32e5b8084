#include "ManagerServer.h"

#include "ConnectionThread.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTcpServer>

namespace nevral {

// The listening socket, on the listener thread.
class Listener : public QTcpServer {
public:
    explicit Listener(ManagerServer &server) : server_(server) {
        setListenBacklogSize(ManagerServer::kBacklog);
    }

protected:
    void incomingConnection(qintptr descriptor) override { server_.accepted(descriptor); }

private:
    ManagerServer &server_;
};

ManagerServer::ManagerServer(ManagerView &view, QObject *parent) : QObject(parent), view_(view) {
    listener_ = new Listener(*this);
    listener_->moveToThread(&listenerThread_);
    connect(&listenerThread_, &QThread::finished, listener_, &QObject::deleteLater);
    listenerThread_.start();
}

ManagerServer::~ManagerServer() {
    switchOff();
    // The connection threads refer to the server: wait until the last has ended.
    for (;;) {
        QSet<ConnectionThread *> left;
        {
            QMutexLocker lock(&mutex_);
            left = connections_;
        }
        if (left.isEmpty())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20); // their log lines
        QThread::msleep(10);
    }
    // A connection ends its thread right after saying so: let the listener's loop free the
    // last ones before it stops.
    QThread::msleep(20);
    QMetaObject::invokeMethod(
        listener_, [] {}, Qt::BlockingQueuedConnection);
    listenerThread_.quit();
    listenerThread_.wait();
}

bool ManagerServer::switchOn(quint16 port, QString *error, const QString &address) {
    if (listening_)
        return true;
    const QHostAddress host =
        address.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(address);
    if (host.isNull()) {
        if (error)
            *error = QStringLiteral("'%1' (Listen in net.cfg) is not an IP address").arg(address);
        return false;
    }
    QString reason;
    QMetaObject::invokeMethod(
        listener_,
        [&] {
            if (listener_->listen(host, port)) {
                port_ = listener_->serverPort();
                listening_ = true;
            } else {
                reason = listener_->errorString();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        *error = reason;
    return listening_;
}

void ManagerServer::switchOff() {
    if (listening_)
        QMetaObject::invokeMethod(
            listener_, [this] { listener_->close(); }, Qt::BlockingQueuedConnection);
    listening_ = false;
    QMutexLocker lock(&mutex_);
    for (ConnectionThread *c : std::as_const(connections_))
        c->stop();
}

int ManagerServer::openConnections() const {
    QMutexLocker lock(&mutex_);
    return int(connections_.size());
}

// On the listener thread: each connection gets its thread, which frees itself.
void ManagerServer::accepted(qintptr descriptor) {
    auto *connection = new ConnectionThread(descriptor, *this, view_);
    {
        QMutexLocker lock(&mutex_);
        connections_.insert(connection);
    }
    connect(connection, &QThread::finished, connection, &QObject::deleteLater);
    connection->start();
}

void ManagerServer::ended(ConnectionThread *connection) {
    QMutexLocker lock(&mutex_);
    connections_.remove(connection);
}

} // namespace nevral
