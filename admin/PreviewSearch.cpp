#include "PreviewSearch.h"

namespace nevral {

namespace {
bool wordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}
} // namespace

int findForward(const QString &text, const QString &needle, int from, bool matchCase,
                bool wholeWord) {
    if (needle.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype at = text.indexOf(needle, std::max(from, 0), cs); at >= 0;
         at = text.indexOf(needle, at + 1, cs)) {
        const qsizetype end = at + needle.size();
        if (!wholeWord || ((at == 0 || !wordCharacter(text[at - 1])) &&
                           (end >= text.size() || !wordCharacter(text[end]))))
            return int(at);
    }
    return -1;
}

QString caretStatus(const QString &text, int position) {
    position = std::clamp(position, 0, int(text.size()));
    // (lastIndexOf from -1 would search from the end of the text)
    const int lineStart =
        position == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), position - 1)) + 1;
    const int line = int(text.left(position).count(QLatin1Char('\n'))) + 1;
    return QStringLiteral("Line: %1   Col: %2").arg(line, 3).arg(position - lineStart + 1, 3);
}

} // namespace nevral
