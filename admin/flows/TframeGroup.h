#pragma once

// The group page: one flow page per flow of the group, each behind a tab of the strip along
// the bottom; a snapshot page for a flow with a source table, a materialized-view page for
// the others. The flows are read once, when the page is opened.

#include <QWidget>

class QStackedLayout;
class QTabBar;

namespace nevral {

class RepositoryConnection;
class TframeFlow;

class TframeGroup : public QWidget {
    Q_OBJECT
public:
    explicit TframeGroup(RepositoryConnection &connection, QWidget *parent = nullptr);

    // Reads the group's flows and opens a page for each (a database error reaches the
    // caller, and no page is left behind).
    void OpenGroup(qint64 group);
    // Shows the flow page of the selected tab.
    void tsetGroupClick();

    qint64 groupNumber() const { return group_; }
    QTabBar *tsetGroup;
    QWidget *pnlGroup;
    QList<TframeFlow *> flowPages() const { return pages_; }

private:
    RepositoryConnection &connection_;
    QStackedLayout *stack_;
    QList<TframeFlow *> pages_;
    qint64 group_ = 0;
};

} // namespace nevral
