#pragma once

// Finding a tree's nodes in the window tests (waiting is in Waits.h, included here).

#include "tests/support/Waits.h"

#include <QTreeWidgetItem>
#include <functional>

namespace nevral::test {

// The child of `node` with the text, or null.
inline QTreeWidgetItem *childNamed(QTreeWidgetItem *node, const QString &text) {
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

} // namespace nevral::test
