#include "ServerFolder.h"

#include "common/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace nevral {

namespace {

bool writableFolder(const QString &path) {
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// Made with 0700 when missing; one already there keeps its permissions (its owner chose them).
bool makeFolder(const QString &path) {
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

QString ChooseServerFolder(const ServerFolderChoices &choices, QString *error) {
    QString chosen;
    if (!choices.option.trimmed().isEmpty())
        chosen = choices.option.trimmed();
    else if (const QString state = choices.stateDirectory.section(QLatin1Char(':'), 0, 0).trimmed();
             !state.isEmpty())
        chosen = state;
    else if (!choices.programFolder.isEmpty() && writableFolder(choices.programFolder))
        chosen = choices.programFolder;
    else
        chosen = choices.userFolder;
    if (chosen.isEmpty()) {
        if (error)
            *error = QStringLiteral("No folder for net.cfg and the logs: give one with --folder");
        return QString();
    }
    if (!makeFolder(chosen) || !writableFolder(chosen)) {
        if (error)
            *error = QStringLiteral("Cannot write in the folder %1 (for net.cfg and the logs)")
                         .arg(QDir::toNativeSeparators(chosen));
        return QString();
    }
    return FolderValue(QFileInfo(chosen).absoluteFilePath());
}

ServerFolderChoices ServerFolderChoicesOf(const QString &option) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {option, qEnvironmentVariable("STATE_DIRECTORY"), ApplicationFolder(),
            data.isEmpty() ? QString() : data + QStringLiteral("/nevral/server")};
}

} // namespace nevral
