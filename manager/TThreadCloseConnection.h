#pragma once

// The session killer: logs in as the runner did and ends the runner's database session
// (whose statement then fails with the database's error, which the runner logs). It writes
// no log line and reports nothing; it frees itself when done.

#include "TThreadRunProc.h"

#include <QThread>

namespace nevral {

class TThreadCloseConnection : public QThread {
    Q_OBJECT
public:
    TThreadCloseConnection(ConnectionSettings settings, qint64 sessionId);

protected:
    void run() override;

private:
    ConnectionSettings settings_;
    qint64 sessionId_;
};

} // namespace nevral
