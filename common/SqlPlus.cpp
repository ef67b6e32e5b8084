#include "SqlPlus.h"

#include "DatabaseDriver.h"
#include "Folders.h"
#include "Process.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace nevral {

QString SqlPlusProgram() {
    const QString configured = qEnvironmentVariable("NEVRAL_SQLPLUS").trimmed();
    if (!configured.isEmpty())
        return configured;
    const QString driver = DatabaseDriver();
    const QString name = (driver == QLatin1String("QOCI") || driver == QLatin1String("QODBC"))
                             ? QStringLiteral("sqlplus")
                             : QStringLiteral("nevsql");
    if (!ApplicationFolder().isEmpty()) {
        const QFileInfo beside(ApplicationFolder() + name);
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

void ShowInformation(const QString &message) {
    QMessageBox::information(nullptr, QString(), message, QMessageBox::Ok);
}

void SubmitScript(const QString &scriptFile, SubmitWait wait, const InformUser &inform) {
    const QString command = SqlPlusScriptCommand(scriptFile);
    if (wait == SubmitWait::UntilEnded)
        ExecAndWait(command, ShowMode::Normal);
    else
        StartProcess(command, ShowMode::Normal);
    if (inform)
        inform(SubmitScriptMessage(scriptFile));
}

} // namespace nevral
