#include "SqlPlus.h"

#include "DatabaseDriver.h"
#include "Folders.h"
#include "Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace nevral {

QString SqlPlusProgram() {
    const QString configured = qEnvironmentVariable("NEVRAL_SQLPLUS").trimmed();
    if (!configured.isEmpty())
        return configured;
    const QString driver = DatabaseDriver();
    const QString name = (driver == QLatin1String("QOCI") || driver == QLatin1String("QODBC"))
                             ? QStringLiteral("sqlplus")
                             : QStringLiteral("nevsql");
    // Beside the running program (also when its folders were never initialised).
    const QString folder = !ApplicationFolder().isEmpty() ? ApplicationFolder()
                           : QCoreApplication::instance()
                               ? QCoreApplication::applicationDirPath() + QLatin1Char('/')
                               : QString();
    if (!folder.isEmpty()) {
        const QFileInfo beside(folder + name);
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return name;
}

namespace {
// The program goes into the command line quoted when it holds a blank, so that the
// command line splits back into the same words.
QString quotedIfNeeded(const QString &word) {
    return word.contains(QLatin1Char(' ')) ? QLatin1Char('"') + word + QLatin1Char('"') : word;
}
} // namespace

QString SqlPlusScriptCommand(const QString &scriptFile) {
    return quotedIfNeeded(SqlPlusProgram()) + QStringLiteral(" /nolog @\"") + scriptFile +
           QLatin1Char('"');
}

QString SubmitScriptMessage(const QString &scriptFile) {
    const QFileInfo info(scriptFile);
    QString folder = info.path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString name = info.fileName();
    name.replace(QLatin1String(".sql"), QLatin1String(".log"), Qt::CaseSensitive);
    return QStringLiteral("Script submited to sqlplus successful\nSee log in ") +
           QDir::toNativeSeparators(folder) + name;
}

void SubmitScript(const QString &scriptFile, SubmitWait wait, const InformUser &inform) {
    const QString command = SqlPlusScriptCommand(scriptFile);
    // A program that cannot be started is said so, never reported as a submission.
    QString problem = StartProblem(command);
    if (problem.isEmpty()) {
        if (wait == SubmitWait::UntilEnded)
            ExecAndWait(command, ShowMode::Normal);
        else if (StartProcess(command, ShowMode::Normal) == 0)
            problem = QStringLiteral("the process could not be created");
    }
    if (!inform)
        return;
    if (!problem.isEmpty())
        inform(QStringLiteral("Script %1 was not submitted: cannot start %2 (%3)")
                   .arg(QDir::toNativeSeparators(scriptFile), SqlPlusProgram(), problem));
    else
        inform(SubmitScriptMessage(scriptFile));
}

} // namespace nevral
