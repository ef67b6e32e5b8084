#pragma once

#include <QString>

namespace nevral {

// Program-wide folder values. Each ends with the native path separator. They are computed
// once by InitializeFolders(), which every program calls right after creating its
// application object and before its first window.
void InitializeFolders();

const QString &ApplicationFolder(); // folder of the program's executable
const QString &SystemFolder();      // the system-wide configuration folder
const QString &TemporaryFolder();   // the user's temporary folder
const QString &CurrentFolder();     // the working folder at start

// The folder value for a raw path: blanks trimmed, native separators, one trailing separator.
QString FolderValue(const QString &path);

} // namespace nevral
