#pragma once

// Where the manager server keeps "net.cfg" and its daily logs. In this order: the folder named
// on the command line; the state directory a service manager made for it ($STATE_DIRECTORY,
// systemd's StateDirectory=); the program's own folder when it may write there (a build, a
// copy unpacked by hand); else the user's data folder (an installed copy, whose program folder
// belongs to root). The folder is made when missing, readable by its owner only: the logs name
// the databases and their sessions.

#include <QString>

namespace nevral {

struct ServerFolderChoices {
    QString option;         // --folder
    QString stateDirectory; // $STATE_DIRECTORY (a colon-separated list: the first is ours)
    QString programFolder;
    QString userFolder;
};

// The chosen folder, ending with a separator; empty (with `error` set) when it cannot be made.
QString ChooseServerFolder(const ServerFolderChoices &choices, QString *error);

// The choices of the running program: `option` from its command line, the rest from the
// environment and the standard locations.
ServerFolderChoices ServerFolderChoicesOf(const QString &option);

} // namespace nevral
