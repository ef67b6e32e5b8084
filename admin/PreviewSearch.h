#pragma once

// The script preview's search and status line, apart from its window.

#include <QString>

namespace nevral {

// The first occurrence of `needle` in `text` at or after `from`, forward only and without
// wrapping; -1 when there is none.
int findForward(const QString &text, const QString &needle, int from, bool matchCase,
                bool wholeWord);
// "Line: %3d   Col: %3d" for a caret at `position` of `text` (both numbers from 1).
QString caretStatus(const QString &text, int position);

} // namespace nevral
