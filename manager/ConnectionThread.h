#pragma once

// One client's conversation with the manager server, on a thread of its own.

#include <QThread>
#include <atomic>

namespace nevral {

class ManagerServer;
class ManagerView;

class ConnectionThread : public QThread {
    Q_OBJECT
public:
    ConnectionThread(qintptr descriptor, ManagerServer &server, ManagerView &view);
    // Ends the conversation (the server is switched off); the thread ends soon after.
    void stop() { stop_ = true; }

protected:
    void run() override;

private:
    void log(const QString &message);
    void startRunner(const QString &requestText);

    qintptr descriptor_;
    ManagerServer &server_;
    ManagerView &view_;
    std::atomic<bool> stop_{false};
    QString address_;
    QString lastLine_;
};

} // namespace nevral
