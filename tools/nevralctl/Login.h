#pragma once

// The repository login of nevralctl's commands, as nevral's own login: the schema's password
// from NEVRAL_PASSWORD, or asked on the terminal without echo; never on the command line.

#include <QString>
#include <QTextStream>
#include <optional>

namespace nevral {
class RepositoryConnection;
}

namespace nevralctl {

// The password, or nothing when there is none to be had (no variable, no terminal).
std::optional<QString> repositoryPassword(const QString &user, const QString &service,
                                          QTextStream &err);

// Logs in; the database's message on a failure.
std::optional<QString> login(nevral::RepositoryConnection &connection, const QString &service,
                             const QString &user, QTextStream &err);

} // namespace nevralctl
