#pragma once

// The manager's TCP server: listens on every local address (IPv4 and IPv6) with a backlog of
// 1000, and serves each connection on a thread of its own with the line protocol: "FALA..."
// on arrival, "FOI" for a request (after its runner was started), the line itself for
// anything else, nothing for an empty line, and the end of the connection for "VALEU".

#include <QMutex>
#include <QSet>
#include <QTcpServer>

namespace nevral {

class ManagerView;
class ConnectionThread;

class ManagerServer : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaxLineLength = 16384;
    static constexpr int kBacklog = 1000;

    explicit ManagerServer(ManagerView &view, QObject *parent = nullptr);
    ~ManagerServer() override;

    // Switches the server on at the port; false with the reason when it cannot listen.
    bool switchOn(quint16 port, QString *error);
    // Stops listening and closes every open connection; runners go on.
    void switchOff();
    int openConnections() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class ConnectionThread;
    void ended(ConnectionThread *connection);

    ManagerView &view_;
    mutable QMutex mutex_;
    QSet<ConnectionThread *> connections_;
};

} // namespace nevral
