#include "ManagerServer.h"

#include "ConnectionThread.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

#include <limits>
#include <malloc.h>
#include <sys/resource.h>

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

// How many connections the process's descriptors hold: each takes its socket and its thread's
// event wakeup (two more); past that, a new thread could not start and would end the program.
int ManagerServer::descriptorBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    return int(std::max<rlim_t>(1, (limit.rlim_cur - std::min<rlim_t>(limit.rlim_cur, 64)) / 4));
}

// On the listener thread: each connection gets its thread, which frees itself; one past the
// limit is told why and closed at once, so that a flood of clients cannot exhaust the
// computer's threads.
void ManagerServer::accepted(qintptr descriptor) {
    int open = 0;
    {
        QMutexLocker lock(&mutex_);
        open = int(connections_.size());
    }
    if (open >= std::min(maxConnections_.load(), descriptorBudget())) {
        QTcpSocket socket;
        if (socket.setSocketDescriptor(descriptor)) {
            const QString why = QStringLiteral("Too many connections (MaxConnections=%1): closed.")
                                    .arg(std::min(maxConnections_.load(), descriptorBudget()));
            socket.write(why.toLatin1() + "\r\n");
            socket.waitForBytesWritten(100);
            WriteLog(QStringLiteral("IP=") + socket.peerAddress().toString() + QStringLiteral("|"),
                     why);
            socket.abort();
        }
        return;
    }
    auto *connection = new ConnectionThread(descriptor, *this, view_);
    {
        QMutexLocker lock(&mutex_);
        connections_.insert(connection);
    }
    connect(connection, &QThread::finished, connection, &QObject::deleteLater);
    connection->setStackSize(512 * 1024); // a conversation needs little; thousands may be open
    connection->start();
}

void ManagerServer::ended(ConnectionThread *connection) {
    QMutexLocker lock(&mutex_);
    connections_.remove(connection);
    // The last one gone: what the connections' threads took from the allocator goes back to
    // the system, so that a round of hostile traffic leaves the server at its idle size.
    if (connections_.isEmpty())
        malloc_trim(0);
}

} // namespace nevral
