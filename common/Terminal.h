#pragma once

#include <QString>
#include <QTextStream>
#include <optional>

namespace nevral {

// A secret from the environment variable `variable` when it is set, else asked on the
// terminal after `prompt` without echo; nothing when neither is possible (no variable, no
// terminal) or the input ended.
std::optional<QString> SecretFromEnvironmentOrTerminal(const char *variable, const QString &prompt,
                                                       QTextStream &err);

} // namespace nevral
