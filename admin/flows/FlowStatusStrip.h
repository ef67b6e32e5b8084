#pragma once

// The health of one flow on its page: pending changes, rows in error, lag, the last
// successful apply and the last failure, the next run, the job's failures and whether it is
// broken; for a snapshot flow also the rows the target refused, with their messages, to
// retry or discard. Read again on demand and every 10 seconds while shown.

#include "admin/FlowStatus.h"

#include <QGroupBox>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace nevral {

class RepositoryConnection;

class FlowStatusStrip : public QGroupBox {
    Q_OBJECT
public:
    FlowStatusStrip(RepositoryConnection &connection, qint64 flow, bool snapshot,
                    QWidget *parent = nullptr);

    // Reads the figures again; a failure to read them is shown in the strip.
    void refresh();
    const FlowHealth &health() const { return health_; }

    QLabel *lblPending, *lblErrors, *lblLag, *lblLastSuccess, *lblLastFailure, *lblNextRun,
        *lblJobFailures, *lblBroken, *lblVerdict;
    QTableWidget *grdRefused = nullptr; // snapshot flows only
    QPushButton *btnRetry = nullptr, *btnDiscard = nullptr;
    QTimer *timer;

    // How a failure of Retry or Discard reaches the administrator (a message box).
    std::function<void(const QString &message)> reportError;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void show(const FlowHealth &h);
    void actOnSelected(bool retry);

    RepositoryConnection &connection_;
    qint64 flow_;
    bool snapshot_;
    FlowHealth health_;
};

} // namespace nevral
