#pragma once

// What the manager server asks of its window: the session list and the tray animation. The
// server calls these on the window's (the user-interface) thread only.

#include <QString>

namespace nevral {

class TThreadRunProc;

class ManagerView {
public:
    virtual ~ManagerView() = default;
    // A new row at the end of the session list whose data is the runner.
    virtual void addSessionRow(TThreadRunProc *runner) = 0;
    // The row's caption (ACTION) and its three columns: SID, PROC_NAME, start time.
    virtual void fillSessionRow(TThreadRunProc *runner, const QString &action, const QString &sid,
                                const QString &procName, const QString &started) = 0;
    virtual void clearSessionRow(TThreadRunProc *runner) = 0;
    virtual void removeSessionRow(TThreadRunProc *runner) = 0;
    virtual void startAnimation() = 0;
    virtual void stopAnimation() = 0;
};

} // namespace nevral
