#pragma once

// The snapshot script generator as the wizard runs it: off the window's thread, reporting
// its progress, honouring a cancel before each flow. The flows are taken when it is made;
// the script's lines are composed where the repository connection lives (its own thread),
// so every database call of the run goes through the one connection, in order, while the
// window stays responsive.

#include <QList>
#include <QThread>
#include <QVariantMap>
#include <atomic>

namespace nevral {

class TdmStructureSnap;

class TSnapThread : public QThread {
    Q_OBJECT
public:
    TSnapThread(TdmStructureSnap &dm, QString directory, QString baseName,
                QObject *parent = nullptr);
    // The progress page's Cancel: the run stops before its next flow.
    void OnClick() { cancel_ = true; }

signals:
    void runStarted(int length);
    void stepped();
    // At the end: the script's path (empty when nothing was written), whether a cancel
    // stopped it, and the failure's message if one ended it.
    void runEnded(const QString &path, bool cancelled, const QString &error);

protected:
    void run() override;

private:
    TdmStructureSnap &dm_;
    QString directory_, baseName_;
    QList<QVariantMap> flows_;
    std::atomic<bool> cancel_{false};
};

} // namespace nevral
