#include "Terminal.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace nevral {

std::optional<QString> SecretFromEnvironmentOrTerminal(const char *variable, const QString &prompt,
                                                       QTextStream &err) {
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    err << prompt;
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

} // namespace nevral
