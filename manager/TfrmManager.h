#pragma once

// The manager server's window: switches the server on and off, keeps IP and Port in
// "net.cfg", lists the running requests, shows the log (newest line first), writes one log
// file per day, and lives in the notification area so that it can run unattended. Closing
// it only hides it; "Close" in the tray menu ends the program.

#include "DailyLog.h"
#include "ManagerView.h"

#include "common/Log.h"

#include <QDate>
#include <QHash>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <functional>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QMenu;

namespace nevral {

class ManagerServer;

class TfrmManager : public QMainWindow, public ManagerView, public LogTarget {
    Q_OBJECT
public:
    // `folder`: where "net.cfg" and the daily log files are (the program's folder).
    explicit TfrmManager(const QString &folder, QWidget *parent = nullptr);
    ~TfrmManager() override;

    ManagerServer &server() { return *server_; }
    QLineEdit *ipField() const { return medtIP; }
    QLineEdit *portField() const { return medtPort; }
    QAction *onOffAction() const { return actOnOff; }
    QAction *killSessionAction() const { return actKillSession; }
    QTreeWidget *sessionList() const { return lstvwManager; }
    QStringList logLines() const; // newest first
    const QString &lastBalloon() const { return lastBalloon_; }
    DailyLog &dailyLog() { return dailyLog_; }
    // What the timer does every second, with the day it is (tests pass their own).
    void tmManagerTimer(const QDate &today);
    QIcon trayPicture() const;
    bool isQuitting() const { return quitting_; }
    // Whether the desktop has a notification area (closing the window only hides it then);
    // replaceable, for the tests.
    std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    // ManagerView (on this window's thread)
    void addSessionRow(TThreadRunProc *runner) override;
    void fillSessionRow(TThreadRunProc *runner, const QString &action, const QString &sid,
                        const QString &procName, const QString &started) override;
    void clearSessionRow(TThreadRunProc *runner) override;
    void removeSessionRow(TThreadRunProc *runner) override;
    void startAnimation() override;
    void stopAnimation() override;
    // LogTarget (from any thread)
    void insertFirstLine(const QString &line) override;

public slots:
    void actOnOffExecute();
    void actSaveFileExecute();
    void actClearLogExecute();
    void actKillSessionExecute();
    void Close1Click(); // "Close" in the tray menu: ends the program

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void buildTray();
    void actKillSessionUpdate();
    void balloon(const QString &text);
    void FormDestroy();

    QString folder_;
    QString listen_; // the address of "Listen" in net.cfg; empty: every local address
    ManagerServer *server_ = nullptr;
    DailyLog dailyLog_;
    QDate viewDay_; // the day whose lines the log view shows

    QAction *actOnOff = nullptr, *actSaveFile = nullptr, *actClearLog = nullptr,
            *actKillSession = nullptr;
    QLineEdit *medtIP = nullptr, *medtPort = nullptr;
    QTreeWidget *lstvwManager = nullptr;
    QPlainTextEdit *mmLog = nullptr;
    QSystemTrayIcon *tiManager = nullptr;
    QMenu *popManager = nullptr;
    QTimer *tmManager = nullptr, *animation_ = nullptr;
    int animationFrame_ = 0;
    QHash<TThreadRunProc *, QTreeWidgetItem *> rows_;
    QString lastBalloon_;
    bool quitting_ = false;
    bool destroyed_ = false;
};

} // namespace nevral
