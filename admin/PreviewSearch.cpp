#include "PreviewSearch.h"

#include <QTextCursor>
#include <QTextDocument>

namespace nevral {

int findForward(const QTextDocument &document, const QString &needle, int from, bool matchCase,
                bool wholeWord) {
    if (needle.isEmpty())
        return -1;
    QTextDocument::FindFlags flags;
    flags.setFlag(QTextDocument::FindCaseSensitively, matchCase);
    flags.setFlag(QTextDocument::FindWholeWords, wholeWord);
    const QTextCursor found = document.find(needle, std::max(from, 0), flags);
    return found.isNull() ? -1 : found.selectionStart();
}

QString caretStatus(const QTextCursor &caret) {
    // A plain text's blocks are its lines, whatever the window wraps.
    QTextCursor start = caret;
    start.setPosition(caret.selectionStart());
    return QStringLiteral("Line: %1   Col: %2")
        .arg(start.blockNumber() + 1, 3)
        .arg(start.positionInBlock() + 1, 3);
}

} // namespace nevral
