#pragma once

// The manager's TCP server: listens on every local address (IPv4 and IPv6) with a backlog of
// 1000, on a listener thread of its own (so that accepting never waits for the window), and
// serves each connection on a thread of its own with the line protocol: "FALA..." on
// arrival, "FOI" for a request (after its runner was started), the line itself for anything
// else, nothing for an empty line, and the end of the connection for "VALEU".

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThread>
#include <atomic>

namespace nevral {

class ManagerView;
class ConnectionThread;
class Listener;

class ManagerServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLineLength = 16384;
    static constexpr int kBacklog = 1000;

    explicit ManagerServer(ManagerView &view, QObject *parent = nullptr);
    ~ManagerServer() override;

    // Listens at the port on the address (empty: every local address, IPv4 and IPv6); false
    // with the reason when it cannot.
    bool switchOn(quint16 port, QString *error, const QString &address = QString());
    // Stops listening and closes every open connection; runners go on.
    void switchOff();
    bool isListening() const { return listening_; }
    quint16 serverPort() const { return port_; }
    int openConnections() const;
    // A connection silent for longer than `idleSeconds` is closed; beyond `maxConnections`
    // open at once a new one is told why and closed.
    void setLimits(int maxConnections, int idleSeconds) {
        maxConnections_ = maxConnections;
        idleMs_ = qint64(idleSeconds) * 1000;
    }
    qint64 idleTimeoutMs() const { return idleMs_; }
    // The connections the process's file descriptors allow at once (see accepted()).
    static int descriptorBudget();

private:
    friend class ConnectionThread;
    friend class Listener;
    void accepted(qintptr descriptor);
    void ended(ConnectionThread *connection);

    ManagerView &view_;
    QThread listenerThread_;
    Listener *listener_ = nullptr;
    std::atomic<bool> listening_{false};
    std::atomic<quint16> port_{0};
    mutable QMutex mutex_;
    QSet<ConnectionThread *> connections_;
    std::atomic<int> maxConnections_{4096};
    std::atomic<qint64> idleMs_{300000};
};

} // namespace nevral
