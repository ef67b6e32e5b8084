#pragma once

// Crash tests stop a process at a chosen instant: with NEVDB_CRASH_AT=n in its environment,
// the process kills itself with SIGKILL at the n-th counted step, where a step is a write,
// truncation or sync of any database file, or a step of a commit protocol. With
// NEVDB_CRASH_TRACE set, every step is written to standard error with its number, so that a
// test knows how many there are. Without either variable nothing is installed and nothing
// is counted.

namespace nevdb::fault {

// Puts the counting file layer under SQLite when the environment asks for it; called before
// the first database is opened, once per process (later calls do nothing).
void installFromEnvironment();

// A step of a commit protocol (the decision, a participant's commit, the forgetting of a
// decision): counted with the file writes, so a crash can fall between two of them.
void step(const char *what);

} // namespace nevdb::fault
