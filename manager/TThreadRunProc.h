#pragma once

// The procedure runner: one per request, run on a thread of its own. It logs in to the
// database the request names, reads its session identifier, runs the statement as received
// and logs each step; its row in the session list lives exactly as long as it works. It
// outlives the connection that started it and the server's switch-off, and frees itself when
// done. The threads are kept a few seconds and used again: under a flood of short requests
// the server does not start and end a thread for every one.

#include <QObject>
#include <QRunnable>
#include <atomic>
#include <functional>

namespace nevral {

class ManagerView;

// How to log in again for a kill: never written to a log.
struct ConnectionSettings {
    QString driver; // Qt SQL driver: NEVDB, QOCI, QODBC
    QString sid, user, password;
};

class TThreadRunProc : public QObject, public QRunnable {
    Q_OBJECT
public:
    // `ui` runs a piece of work on the user-interface thread and waits for it.
    TThreadRunProc(const QString &requestText, ManagerView &view,
                   std::function<void(const std::function<void()> &)> ui);
    ~TThreadRunProc() override;

    const QString &requestText() const { return requestText_; }
    // The database session of the runner's connection; 0 until it is known.
    qint64 sessionId() const { return sessionId_; }
    ConnectionSettings connectionSettings() const;
    // Runners that exist (started, or ended and not yet freed).
    static int existing();
    // Runs the runner on a thread, or queues it while maxRunning() runners run: a flood of
    // requests then costs the server queued objects, not a thread and its descriptors each
    // (the rest of the server, and its other clients, go on). Queued runners start in order.
    void launch();
    static int maxRunning();
    static void setMaxRunning(int n); // 256 by default

    void run() override;

private:
    void work();
    void ended();
    // The clean-up on the user-interface thread, once the runner has ended.
    void FreeObjects();
    void log(const QString &message);

    const QString requestText_;
    ManagerView &view_;
    std::function<void(const std::function<void()> &)> ui_;
    std::atomic<qint64> sessionId_{0};
    const ConnectionSettings settings_;
};

} // namespace nevral
