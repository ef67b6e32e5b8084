/*
 * Builds a stacked area above a bottom tab strip. OpenGroup adds one flow page per flow of the
 * group to the stack, to pages_ and to the strip, in the same order. A tab's index is therefore
 * its page's index in pages_ and in the stack. tsetGroupClick relies on that to show the selected
 * page.
 */
#include "TframeGroup.h"

#include "TdmFlow.h"
#include "TframeFlow.h"

#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

namespace nevral {

TframeGroup::TframeGroup(RepositoryConnection &connection, QWidget *parent)
    : QWidget(parent), connection_(connection) {
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    pnlGroup = new QWidget;
    pnlGroup->setObjectName(QStringLiteral("pnlGroup"));
    stack_ = new QStackedLayout(pnlGroup);
    page->addWidget(pnlGroup, 1);
    tsetGroup = new QTabBar;
    tsetGroup->setObjectName(QStringLiteral("tsetGroup"));
    tsetGroup->setShape(QTabBar::RoundedSouth);
    // The tabs use Tahoma at 8 points.
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    tsetGroup->setFont(tahoma);
    tsetGroup->setExpanding(false);
    page->addWidget(tsetGroup);
    connect(tsetGroup, &QTabBar::currentChanged, this, [this] { tsetGroupClick(); });
}

void TframeGroup::OpenGroup(qint64 group) {
    group_ = group;
    const QList<GroupFlow> flows = ReadGroupFlows(connection_, group);
    // The blocker lasts to the end of the method. It silences the index change caused by the first
    // addTab, and also the one from setCurrentIndex below, which is why tsetGroupClick is called
    // directly.
    const QSignalBlocker quiet(tsetGroup); // the first page is shown once all are there
    for (const GroupFlow &f : flows) {
        TframeFlow *page = nullptr;
        if (f.snapshot) {
            auto *snap = new TframeSnap(connection_, pnlGroup);
            page = snap;
            snap->setObjectName(QStringLiteral("Flow") + QString::number(f.flow));
            snap->OpenFlow(f.flow);
        } else {
            auto *mview = new TframeMView(connection_, pnlGroup);
            page = mview;
            mview->setObjectName(QStringLiteral("Flow") + QString::number(f.flow));
            mview->OpenFlow(f.flow);
        }
        pages_.append(page);
        stack_->addWidget(page);
        tsetGroup->addTab(page->FlowCaption);
    }
    if (!pages_.isEmpty()) {
        tsetGroup->setCurrentIndex(0);
        tsetGroupClick();
    }
}

void TframeGroup::tsetGroupClick() {
    const int at = tsetGroup->currentIndex();
    // The index is -1 when there are no tabs, and nothing is shown then.
    if (at >= 0 && at < pages_.size())
        stack_->setCurrentWidget(pages_[at]);
}

} // namespace nevral
