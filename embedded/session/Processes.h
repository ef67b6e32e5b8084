#pragma once

// Processes of this computer as the engine recognises them again: a process number alone
// may be given to a new process once the old one ended, its start time with it may not.

#include <QtGlobal>

namespace nevdb {

struct ProcessIdentity {
    qint64 pid = 0;
    qint64 start = 0; // the kernel's start time of the process, in clock ticks since boot
};

ProcessIdentity currentProcess();
// Whether that very process still runs.
bool isRunning(const ProcessIdentity &process);

} // namespace nevdb
