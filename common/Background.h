#pragma once

#include <QThread>
#include <functional>

namespace nevral {

using BackgroundRoutine = std::function<void()>;

// A one-shot worker: runs its routine once on a thread of its own and frees itself when
// the routine returns (deleted through the event loop of the thread that started it). An
// error raised by the routine ends the worker silently.
class TThreadBackground : public QThread {
    Q_OBJECT
public:
    explicit TThreadBackground(BackgroundRoutine routine);

protected:
    void run() override;

private:
    BackgroundRoutine routine_;
};

// Runs routine once on a new TThreadBackground and returns the worker. The routine carries
// the object it works on (a lambda capture) and may only do what is allowed off the
// user-interface thread. Nobody waits for the worker; do not keep the pointer.
TThreadBackground *RunInBackground(BackgroundRoutine routine);

} // namespace nevral
