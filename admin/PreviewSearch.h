#pragma once

// The script preview's search and status line, apart from its window.

#include <QString>

class QTextCursor;
class QTextDocument;

namespace nevral {

// The first occurrence of `needle` in `document` at or after `from`, forward only and
// without wrapping; -1 when there is none.
int findForward(const QTextDocument &document, const QString &needle, int from, bool matchCase,
                bool wholeWord);
// "Line: %3d   Col: %3d" for the caret's position (both numbers from 1).
QString caretStatus(const QTextCursor &caret);

} // namespace nevral
