#include "ManagerServer.h"

#include "ConnectionThread.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace nevral {

ManagerServer::ManagerServer(ManagerView &view, QObject *parent) : QTcpServer(parent), view_(view) {
    setListenBacklogSize(kBacklog);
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
        for (ConnectionThread *c : left)
            c->wait(200);
        QCoreApplication::processEvents(); // their deleteLater
    }
}

bool ManagerServer::switchOn(quint16 port, QString *error) {
    if (isListening())
        return true;
    if (!listen(QHostAddress::Any, port)) { // every local address, IPv4 and IPv6
        if (error)
            *error = errorString();
        return false;
    }
    return true;
}

void ManagerServer::switchOff() {
    close();
    QMutexLocker lock(&mutex_);
    for (ConnectionThread *c : std::as_const(connections_))
        c->stop();
}

int ManagerServer::openConnections() const {
    QMutexLocker lock(&mutex_);
    return int(connections_.size());
}

void ManagerServer::incomingConnection(qintptr descriptor) {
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
