#pragma once

#include <QString>
#include <functional>

namespace nevral {

// The program run as "sqlplus": $NEVRAL_SQLPLUS when set; otherwise the embedded
// replacement nevsql, or a real sqlplus when $NEVRAL_DB_DRIVER chooses an Oracle driver
// (QOCI or QODBC). A default program found beside the running executable is used from
// there, so a build runs its own nevsql without installing it.
QString SqlPlusProgram();

// The command line that runs a script file with no connection of its own:
// <sqlplus> /nolog @"file".
QString SqlPlusScriptCommand(const QString &scriptFile);

// "Script submited to sqlplus successful\nSee log in <folder><name with .sql → .log>":
// the replacement is case-sensitive, so a ".SQL" name is reported unchanged.
QString SubmitScriptMessage(const QString &scriptFile);

enum class SubmitWait { NoWait, UntilEnded };

using InformUser = std::function<void(const QString &message)>;

// Hands the script to SQL*Plus (without waiting, or until it has ended) and then tells the
// user, through `inform`, where the script's log will be (the script's own spool writes it);
// windows pass ShowInformation, a program without a screen its own output. When SQL*Plus
// cannot be started at all, the message says so, with the program and the reason.
void SubmitScript(const QString &scriptFile, SubmitWait wait, const InformUser &inform);

} // namespace nevral
