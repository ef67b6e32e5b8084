#include "TThreadRunProc.h"

#include "ManagerView.h"

#include "common/KeyValue.h"
#include "common/Log.h"

#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <deque>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nevral {

namespace {
std::atomic<int> liveRunners{0};

// Runners waiting for one of the maxRunning() threads, first come first served.
struct Launcher {
    QMutex mutex;
    int running = 0;
    int limit = 256;
    std::deque<QPointer<TThreadRunProc>> waiting;
};
Launcher &launcher() {
    static Launcher l;
    return l;
}
constexpr int kRunnerNice = 10;

// The driver the programs use (NEVDB, the embedded database, unless configured).
QString configuredDriver() {
    const QString driver = qEnvironmentVariable("NEVRAL_DB_DRIVER");
    return driver.isEmpty() ? QStringLiteral("NEVDB") : driver;
}
} // namespace

TThreadRunProc::TThreadRunProc(const QString &requestText, ManagerView &view,
                               std::function<void(const std::function<void()> &)> ui)
    : requestText_(requestText), view_(view), ui_(std::move(ui)),
      // Fixed before the thread starts: the kill action reads them from the window's thread.
      settings_{configuredDriver(), ValueOf(QStringLiteral("SID"), requestText),
                ValueOf(QStringLiteral("USER_NAME"), requestText),
                ValueOf(QStringLiteral("PASSWORD"), requestText)} {
    ++liveRunners;
    connect(this, &QThread::finished, this, [this] {
        FreeObjects();
        deleteLater();
        // Its thread is free: the next waiting runner gets one.
        QPointer<TThreadRunProc> next;
        {
            Launcher &l = launcher();
            QMutexLocker lock(&l.mutex);
            --l.running;
            while (!next && !l.waiting.empty()) {
                next = l.waiting.front();
                l.waiting.pop_front();
            }
            if (next)
                ++l.running;
        }
        if (next)
            next->start();
    });
}

int TThreadRunProc::maxRunning() {
    QMutexLocker lock(&launcher().mutex);
    return launcher().limit;
}

void TThreadRunProc::setMaxRunning(int n) {
    QMutexLocker lock(&launcher().mutex);
    launcher().limit = std::max(1, n);
}

void TThreadRunProc::launch() {
    {
        Launcher &l = launcher();
        QMutexLocker lock(&l.mutex);
        if (l.running >= l.limit) {
            l.waiting.emplace_back(this);
            return;
        }
        ++l.running;
    }
    start();
}

TThreadRunProc::~TThreadRunProc() {
    --liveRunners;
}

int TThreadRunProc::existing() {
    return liveRunners;
}

ConnectionSettings TThreadRunProc::connectionSettings() const {
    return settings_;
}

void TThreadRunProc::log(const QString &message) {
    WriteLog(requestText_, message);
}

void TThreadRunProc::run() {
    // The statement's work yields to the connection threads, so that a request is
    // acknowledged at once even while many statements run (Linux: a thread's own nice value).
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kRunnerNice);
    const QString action = ValueOf(QStringLiteral("ACTION"), requestText_);
    const QString sid = ValueOf(QStringLiteral("SID"), requestText_);
    const QString user = ValueOf(QStringLiteral("USER_NAME"), requestText_);
    const QString password = ValueOf(QStringLiteral("PASSWORD"), requestText_);
    const QString procName = ValueOf(QStringLiteral("PROC_NAME"), requestText_);
    if (action.isEmpty() || sid.isEmpty() || user.isEmpty() || password.isEmpty() ||
        procName.isEmpty())
        return; // "Invalid Parameters": nothing opened, nothing run, not logged
    const QString started =
        QDateTime::currentDateTime().toString(QStringLiteral("dd%1MM%1yyyy hh%2mm%2ss")
                                                  .arg(SystemDateSeparator())
                                                  .arg(SystemTimeSeparator()));
    ui_([&] { // one hand-over: the tray's animation, then the row's columns
        view_.startAnimation();
        view_.fillSessionRow(this, action, sid, procName, started);
    });
    // A Qt SQL connection belongs to the thread that opened it: opened, used and closed here.
    const QString name = QStringLiteral("runner-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings_.driver, name);
        db.setDatabaseName(sid);
        db.setUserName(user);
        db.setPassword(password);
        if (!db.open()) {
            log(db.lastError().databaseText().isEmpty() ? db.lastError().text()
                                                        : db.lastError().databaseText());
        } else {
            log(QStringLiteral("Open Database Connection."));
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT SYS_CONTEXT('USERENV','SESSIONID') FROM DUAL")) &&
                query.next()) {
                sessionId_ = query.value(0).toLongLong();
                log(QStringLiteral("Begin Replication Executation..."));
                if (query.exec(procName))
                    log(QStringLiteral("End Replication Executation."));
                else
                    log(query.lastError().databaseText());
            } else {
                log(query.lastError().databaseText());
            }
            query = QSqlQuery(); // the query ends before its connection
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

void TThreadRunProc::FreeObjects() {
    log(QStringLiteral("Close Database Connection."));
    view_.clearSessionRow(this);
    view_.removeSessionRow(this);
    view_.stopAnimation(); // also while other runners still work, as the window always did
}

} // namespace nevral
