#include "Login.h"

#include "admin/RepositoryConnection.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace nevralctl {

std::optional<QString> repositoryPassword(const QString &user, const QString &service,
                                          QTextStream &err) {
    if (qEnvironmentVariableIsSet("NEVRAL_PASSWORD"))
        return qEnvironmentVariable("NEVRAL_PASSWORD");
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    err << "Password of " << user << "@" << service << ": ";
    err.flush();
    termios saved{};
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stdin) != nullptr;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    err << "\n";
    if (!read)
        return std::nullopt;
    return QString::fromLocal8Bit(line).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
}

std::optional<QString> login(nevral::RepositoryConnection &connection, const QString &service,
                             const QString &user, QTextStream &err) {
    const std::optional<QString> password = repositoryPassword(user, service, err);
    if (!password)
        return QStringLiteral("no password: set NEVRAL_PASSWORD or run on a terminal");
    return connection.open(service, user, *password);
}

} // namespace nevralctl
