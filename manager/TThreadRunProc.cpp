#include "TThreadRunProc.h"

#include "ManagerView.h"

#include "common/DatabaseDriver.h"
#include "common/KeyValue.h"
#include "common/Log.h"
#include "common/SqlMessage.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nevral {

namespace {
std::atomic<int> liveRunners{0};
constexpr int kRunnerNice = 19;
constexpr int kIdleThreadMs = 5000; // how long a runner's thread waits for the next runner

// Kept for the life of the process: runners may still be ending while the program exits.
QThreadPool &runnerThreads() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(256);
        p->setExpiryTimeout(kIdleThreadMs);
        return p;
    }();
    return *pool;
}

// Once no runner has worked for a while (its threads are gone), the memory the C library
// keeps for them goes back to the system: a server that served a flood of requests does not
// hold that memory while it waits for the next one.
void returnMemoryWhenIdle() {
#ifdef __GLIBC__
    QTimer::singleShot(kIdleThreadMs + 500, [] {
        if (liveRunners == 0)
            malloc_trim(0);
    });
#endif
}

} // namespace

TThreadRunProc::TThreadRunProc(const QString &requestText, ManagerView &view,
                               std::function<void(const std::function<void()> &)> ui)
    : requestText_(requestText), view_(view), ui_(std::move(ui)),
      // Fixed before the thread starts: the kill action reads them from the window's thread.
      settings_{DatabaseDriver(), ValueOf(QStringLiteral("SID"), requestText),
                ValueOf(QStringLiteral("USER_NAME"), requestText),
                ValueOf(QStringLiteral("PASSWORD"), requestText)} {
    ++liveRunners;
    setAutoDelete(false); // it frees itself on the window's thread, after its clean-up
}

int TThreadRunProc::maxRunning() {
    return runnerThreads().maxThreadCount();
}

void TThreadRunProc::setMaxRunning(int n) {
    runnerThreads().setMaxThreadCount(std::max(1, n));
}

void TThreadRunProc::launch() {
    runnerThreads().start(this);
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
    work();
    ended();
}

void TThreadRunProc::work() {
    // The statement's work yields to the connection threads, so that a request is
    // acknowledged at once even while many statements run (Linux: a thread's own nice value).
    // The lowest priority: the scheduler weighs threads one by one, and up to 256 runners
    // at a higher one would together outweigh the few connections that answer.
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
            log(MessageOf(db.lastError()));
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
                    log(MessageOf(query.lastError()));
            } else {
                log(MessageOf(query.lastError()));
            }
            query = QSqlQuery(); // the query ends before its connection
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

void TThreadRunProc::ended() {
    // The clean-up belongs to the window's thread, where the runner lives.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FreeObjects();
            deleteLater();
            if (existing() == 1) // the last one
                returnMemoryWhenIdle();
        },
        Qt::QueuedConnection);
}

void TThreadRunProc::FreeObjects() {
    log(QStringLiteral("Close Database Connection."));
    view_.clearSessionRow(this);
    view_.removeSessionRow(this);
    view_.stopAnimation(); // also while other runners still work, as the window always did
}

} // namespace nevral
