#pragma once

// `setup --action NAME ...`: the wizard's walk for one action without a window. It visits the
// pages the window visits, does what entering and leaving them does (the SYS logons, the
// offered actions, the Requirements checks, the passwords a set already has) and presses
// each page's steps in their chain, printing each step as it runs. The passwords come from
// the environment or are asked on the terminal without echo.

#include "ScriptRunner.h"

#include <QStringList>
#include <QTextStream>
#include <functional>

namespace nevral::setup {

// The action names of the command line, in the order of the radio buttons.
const QStringList &ActionNames();

// Told what a run hands to SQL*Plus and the shell, before it does (the setup benchmark
// replays it beside the statements the connections ran).
struct HeadlessObserver {
    std::function<void(const ScriptRun &run)> script;
    std::function<void(const QString &scriptFile)> submitted;
};

// Runs the command line (without the program's name); the exit status: 0 when every step
// completed, 1 when one failed (named, with the database's message), 2 for a wrong option.
int RunHeadless(const QStringList &arguments, QTextStream &out, QTextStream &err,
                const HeadlessObserver &observer = {});

// The options, for --help.
QString HeadlessUsage();

} // namespace nevral::setup
