#pragma once

// `setup --action NAME ...`: the wizard's walk for one action without a window. It visits the
// pages the window visits, does what entering and leaving them does (the SYS logons, the
// offered actions, the Requirements checks, the passwords a set already has) and presses
// each page's steps in their chain, printing each step as it runs. The passwords come from
// the environment or are asked on the terminal without echo.

#include <QStringList>
#include <QTextStream>

namespace nevral::setup {

// The action names of the command line, in the order of the radio buttons.
const QStringList &ActionNames();

// Runs the command line (without the program's name); the exit status: 0 when every step
// completed, 1 when one failed (named, with the database's message), 2 for a wrong option.
int RunHeadless(const QStringList &arguments, QTextStream &out, QTextStream &err);

// The options, for --help.
QString HeadlessUsage();

} // namespace nevral::setup
