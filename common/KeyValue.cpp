#include "KeyValue.h"

namespace nevral {

QString ValueOf(const QString &key, const QString &text) {
    const QString marker = key + QLatin1Char('=');
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    const qsizetype end = text.indexOf(QLatin1Char('|'), start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

} // namespace nevral
