#include "Command.h"

namespace nevralctl {

QList<Command> &commands() {
    static QList<Command> all;
    return all;
}

Options::Options(const QStringList &arguments, const QStringList &known) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (!known.contains(a)) {
            error_ = QStringLiteral("unknown option %1").arg(a);
            return;
        }
        if (i + 1 >= arguments.size()) {
            error_ = QStringLiteral("%1 needs a value").arg(a);
            return;
        }
        values_.insert(a, arguments[++i]);
    }
}

QString Options::value(const QString &name, const QString &fallback) const {
    return values_.value(name, fallback);
}

} // namespace nevralctl
