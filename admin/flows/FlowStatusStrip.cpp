#include "FlowStatusStrip.h"

#include "admin/RepositoryConnection.h"
#include "common/Errors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace nevral {

namespace {
QString when(const QDateTime &d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("-");
}
} // namespace

FlowStatusStrip::FlowStatusStrip(RepositoryConnection &connection, qint64 flow, bool snapshot,
                                 QWidget *parent)
    : QGroupBox(QStringLiteral(" Status "), parent), connection_(connection), flow_(flow),
      snapshot_(snapshot) {
    setObjectName(QStringLiteral("grpStatus"));
    auto *grid = new QGridLayout;
    auto pair = [&](int row, int column, const QString &caption, const char *name) {
        auto *value = new QLabel(QStringLiteral("-"));
        value->setObjectName(QLatin1String(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(new QLabel(caption), row, column * 2);
        grid->addWidget(value, row, column * 2 + 1);
        return value;
    };
    lblPending = pair(0, 0, QStringLiteral("Pending:"), "lblPending");
    lblErrors = pair(0, 1, QStringLiteral("Rows in error:"), "lblErrors");
    lblLag = pair(0, 2, QStringLiteral("Lag:"), "lblLag");
    lblLastSuccess = pair(1, 0, QStringLiteral("Last success:"), "lblLastSuccess");
    lblNextRun = pair(1, 1, QStringLiteral("Next run:"), "lblNextRun");
    lblJobFailures = pair(1, 2, QStringLiteral("Job failures:"), "lblJobFailures");
    lblLastFailure = pair(2, 0, QStringLiteral("Last failure:"), "lblLastFailure");
    lblBroken = pair(2, 2, QStringLiteral("Broken:"), "lblBroken");
    grid->addWidget(lblLastFailure, 2, 1, 1, 3);
    lblLastFailure->setWordWrap(true);
    lblVerdict = new QLabel;
    lblVerdict->setObjectName(QStringLiteral("lblVerdict"));
    lblVerdict->setWordWrap(true);
    grid->addWidget(lblVerdict, 3, 0, 1, 6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    auto *box = new QVBoxLayout(this);
    box->addLayout(grid);
    if (snapshot_) {
        grdRefused = new QTableWidget(0, 3);
        grdRefused->setObjectName(QStringLiteral("grdRefused"));
        grdRefused->setHorizontalHeaderLabels(
            {QStringLiteral("Sequence"), QStringLiteral("Logged"), QStringLiteral("Message")});
        grdRefused->horizontalHeader()->setStretchLastSection(true);
        grdRefused->verticalHeader()->hide();
        grdRefused->setSelectionBehavior(QAbstractItemView::SelectRows);
        grdRefused->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grdRefused->setMaximumHeight(110);
        btnRetry = new QPushButton(QStringLiteral("Re&try"));
        btnRetry->setToolTip(QStringLiteral("The selected rows (all when none is selected) "
                                            "wait for the next apply again"));
        btnDiscard = new QPushButton(QStringLiteral("Disc&ard"));
        btnDiscard->setToolTip(QStringLiteral("The selected rows (all when none is selected) "
                                              "leave the log without being applied"));
        auto *buttons = new QVBoxLayout;
        buttons->addWidget(btnRetry);
        buttons->addWidget(btnDiscard);
        buttons->addStretch();
        auto *refused = new QHBoxLayout;
        refused->addWidget(grdRefused, 1);
        refused->addLayout(buttons);
        box->addLayout(refused);
        connect(btnRetry, &QPushButton::clicked, this, [this] { actOnSelected(true); });
        connect(btnDiscard, &QPushButton::clicked, this, [this] { actOnSelected(false); });
    }
    timer = new QTimer(this);
    timer->setInterval(10000);
    connect(timer, &QTimer::timeout, this, &FlowStatusStrip::refresh);
    reportError = [this](const QString &message) {
        QMessageBox::critical(this, QStringLiteral("Error"), message);
    };
}

void FlowStatusStrip::showEvent(QShowEvent *event) {
    QGroupBox::showEvent(event);
    refresh();
    timer->start();
}

void FlowStatusStrip::hideEvent(QHideEvent *event) {
    timer->stop();
    QGroupBox::hideEvent(event);
}

void FlowStatusStrip::refresh() {
    FlowHealth h;
    QList<RefusedRow> refused;
    try {
        connection_.run([&](QSqlDatabase &db) {
            const QList<FlowHealth> all = ReadFlowHealth(db, FlowScope::ofFlow(flow_));
            if (all.isEmpty())
                RaiseError(QStringLiteral("Flow %1 is no longer in the catalog").arg(flow_));
            h = all.first();
            if (snapshot_ && h.errors > 0)
                refused = ReadRefusedRows(db, flow_, h.sourceSid);
        });
    } catch (const NevralError &e) {
        h = FlowHealth();
        h.flow = flow_;
        h.level = FlowHealth::Failing;
        h.reasons = {
            QStringLiteral("The status of flow %1 cannot be read: %2").arg(flow_).arg(e.message())};
    }
    health_ = h;
    show(h);
    if (grdRefused) {
        grdRefused->setRowCount(int(refused.size()));
        for (int i = 0; i < refused.size(); ++i) {
            grdRefused->setItem(i, 0, new QTableWidgetItem(QString::number(refused[i].sequence)));
            grdRefused->setItem(i, 1, new QTableWidgetItem(when(refused[i].logged)));
            grdRefused->setItem(i, 2, new QTableWidgetItem(refused[i].message));
        }
        btnRetry->setEnabled(!refused.isEmpty());
        btnDiscard->setEnabled(!refused.isEmpty());
    }
}

void FlowStatusStrip::show(const FlowHealth &h) {
    lblPending->setText(h.snapshot ? QString::number(h.pending) : QStringLiteral("-"));
    lblErrors->setText(h.snapshot ? QString::number(h.errors) : QStringLiteral("-"));
    lblLag->setText(h.lagSeconds.isNull() ? QStringLiteral("none")
                                          : DurationText(h.lagSeconds.toLongLong()));
    lblLastSuccess->setText(
        h.okEnd.isValid()
            ? QStringLiteral("%1, %2 row(s)").arg(when(h.okEnd)).arg(h.okRows.toLongLong())
            : QStringLiteral("never"));
    lblLastFailure->setText(
        h.failAt.isValid()
            ? QStringLiteral("%1 (%2): %3").arg(when(h.failAt), h.failWhere, h.failMessage)
            : QStringLiteral("none"));
    lblNextRun->setText(h.jobFound ? when(h.nextRun) : QStringLiteral("no job"));
    lblJobFailures->setText(QString::number(h.jobFailures));
    lblBroken->setText(h.broken ? QStringLiteral("Yes") : QStringLiteral("No"));
    static const char *verdicts[] = {"Healthy", "Lagging", "Failing"};
    static const char *colours[] = {"#1b7f2a", "#b36b00", "#b00020"};
    QString text = QLatin1String(verdicts[h.level]);
    if (!h.reasons.isEmpty())
        text += QStringLiteral(": ") + h.reasons.join(QStringLiteral("; "));
    lblVerdict->setText(text);
    lblVerdict->setStyleSheet(
        QStringLiteral("font-weight: bold; color: %1").arg(QLatin1String(colours[h.level])));
}

void FlowStatusStrip::actOnSelected(bool retry) {
    QList<QVariant> sequences;
    for (const QModelIndex &index : grdRefused->selectionModel()->selectedRows())
        sequences.append(grdRefused->item(index.row(), 0)->text().toLongLong());
    if (sequences.isEmpty())
        sequences.append(QVariant()); // every refused row of the flow
    try {
        connection_.run([&](QSqlDatabase &db) {
            for (const QVariant &s : std::as_const(sequences))
                retry ? RetryRefusedRow(db, flow_, health_.sourceSid, s)
                      : DiscardRefusedRow(db, flow_, health_.sourceSid, s);
        });
    } catch (const NevralError &e) {
        reportError(QStringLiteral("Cannot %1 the refused rows of flow %2: %3")
                        .arg(retry ? QStringLiteral("retry") : QStringLiteral("discard"))
                        .arg(flow_)
                        .arg(e.message()));
    }
    refresh();
}

} // namespace nevral
