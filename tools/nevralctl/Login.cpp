#include "Login.h"

#include "admin/RepositoryConnection.h"

#include "common/Terminal.h"

namespace nevralctl {

std::optional<QString> repositoryPassword(const QString &user, const QString &service,
                                          QTextStream &err) {
    return nevral::SecretFromEnvironmentOrTerminal(
        "NEVRAL_PASSWORD", QStringLiteral("Password of %1@%2: ").arg(user, service), err);
}

std::optional<QString> login(nevral::RepositoryConnection &connection, const QString &service,
                             const QString &user, QTextStream &err) {
    const std::optional<QString> password = repositoryPassword(user, service, err);
    if (!password)
        return QStringLiteral("no password: set NEVRAL_PASSWORD or run on a terminal");
    return connection.open(service, user, *password);
}

} // namespace nevralctl
