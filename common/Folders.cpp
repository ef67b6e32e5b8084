#include "Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace nevral {

namespace {
struct FolderValues {
    QString application, system, temporary, current;
};

FolderValues &values() {
    static FolderValues v;
    return v;
}

QString systemConfigFolder() {
    // The last entry of the generic configuration locations is the system-wide one
    // (/etc/xdg on Linux); the user's own folder comes first.
    const QStringList locations =
        QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    return locations.isEmpty() ? QDir::rootPath() : locations.last();
}
} // namespace

QString FolderValue(const QString &path) {
    QString folder = QDir::toNativeSeparators(path.trimmed());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

void InitializeFolders() {
    FolderValues &v = values();
    v.application = FolderValue(QCoreApplication::applicationDirPath());
    v.system = FolderValue(systemConfigFolder());
    v.temporary = FolderValue(QDir::tempPath());
    v.current = FolderValue(QDir::currentPath());
}

const QString &ApplicationFolder() {
    return values().application;
}
const QString &SystemFolder() {
    return values().system;
}
const QString &TemporaryFolder() {
    return values().temporary;
}
const QString &CurrentFolder() {
    return values().current;
}

} // namespace nevral
