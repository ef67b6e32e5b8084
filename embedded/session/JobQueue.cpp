#include "JobQueue.h"

#include <cstdio>

#include "InDoubt.h"
#include "Processes.h"
#include "Session.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"

#include <cmath>

namespace nevdb {

namespace {
constexpr int kBrokenAfter = 16;
}

// A job claimed by a runner that is gone (killed, crashed) ran no further: its claim goes,
// the run counts as a failure, and the job is due again at once.
void JobQueue::releaseClaimsOfDeadRunners(Session &queue, const QString &stamp) {
    struct Dead {
        qint64 job, pid;
        int failures;
    };
    std::vector<Dead> dead;
    {
        std::unique_ptr<Prepared> p = queue.execute(
            QStringLiteral("select job, runner_pid, runner_start, nvl(failures, 0) from sys.job$ "
                           "where this_date is not null"));
        while (p->next())
            if (!isRunning({p->value(1).toLongLong(), p->value(2).toLongLong()}))
                dead.push_back(
                    {p->value(0).toLongLong(), p->value(1).toLongLong(), p->value(3).toInt()});
    }
    for (const Dead &d : dead) {
        const int failed = d.failures + 1;
        queue.execute(
            QStringLiteral(
                "update sys.job$ set this_date = null, runner_pid = null, runner_start = null, "
                "failures = :f, next_date = :now, "
                "flag = case when :f2 >= %1 then 1 else nvl(flag, 0) end "
                "where job = :job and this_date is not null and nvl(runner_pid, 0) = :pid")
                .arg(kBrokenAfter),
            {failed, stamp, failed, d.job, d.pid});
    }
    queue.commit();
}

// Runs a claimed job in a session of its owner and writes what came of it: its next date, or
// the job gone when it has none, or the failure counted and the retry put off.
void JobQueue::runJob(Session &queue, const QString &sid, qint64 job, const QString &owner,
                      const QString &stamp) {
    QString what, interval;
    int failures = 0;
    {
        std::unique_ptr<Prepared> p = queue.execute(
            QStringLiteral(
                "select what, interval#, nvl(failures, 0) from sys.job$ where job = :job"),
            {job});
        p->next();
        what = p->value(0).toString();
        interval = p->value(1).toString();
        failures = p->value(2).toInt();
    }
    bool ok = true;
    QVariant next;
    try {
        Session worker(directory_,
                       {sid, owner, QString(), false, QStringLiteral("job %1").arg(job), true});
        worker.execute(QStringLiteral("begin ") + what + QStringLiteral("\nend;"));
        worker.commit();
        if (!interval.trimmed().isEmpty() &&
            interval.trimmed().toUpper() != QLatin1String("NULL")) {
            std::unique_ptr<Prepared> p =
                worker.execute(QStringLiteral("select ") + interval + QStringLiteral(" from dual"));
            if (p->next())
                next = p->value(0);
        }
    } catch (const OraError &e) {
        ok = false;
        // Where Oracle's alert log has it: which job failed and why.
        fprintf(stderr, "ORA-12012: error on auto execute of job %lld\n%s\n",
                static_cast<long long>(job), qPrintable(e.message()));
    }
    if (ok && next.isNull()) { // no next date: the job is done
        queue.execute(QStringLiteral("delete from sys.job$ where job = :job"), {job});
    } else if (ok) {
        const QString nextText =
            next.typeId() == QMetaType::QDateTime ? dateText(next.toDateTime()) : next.toString();
        queue.execute(
            QStringLiteral(
                "update sys.job$ set last_date = :now, this_date = null, runner_pid = null, "
                "runner_start = null, next_date = :next, "
                "failures = 0, total = nvl(total, 0) + 1 where job = :job"),
            {stamp, nextText, job});
    } else {
        // Retried after 1, 2, 4 ... minutes, at most a day; broken after 16 failures.
        const int failed = failures + 1;
        const double minutes = std::min(std::pow(2.0, failed - 1), 1440.0);
        queue.execute(
            QStringLiteral(
                "update sys.job$ set this_date = null, runner_pid = null, "
                "runner_start = null, failures = :f, "
                "next_date = to_date(:now, 'YYYY-MM-DD HH24:MI:SS') + :m / 1440, "
                "flag = case when :f2 >= %1 then 1 else nvl(flag, 0) end where job = :job")
                .arg(kBrokenAfter),
            {failed, stamp, minutes, failed, job});
    }
}

int JobQueue::runDue(const QString &sid, const QDateTime &now) {
    ConnectOptions admin{sid,  QStringLiteral("SYS"),        QString(),
                         true, QStringLiteral("nevdb jobs"), true};
    Session queue(directory_, admin);
    // Distributed transactions of this database left unfinished by a crash are finished
    // before a job may work on the same rows again.
    resolveInDoubt(directory_, sid, queue.connection(), 2000);
    const QString stamp = dateText(now);
    releaseClaimsOfDeadRunners(queue, stamp);
    {
        std::unique_ptr<Prepared> p = queue.execute(QStringLiteral(
            "select to_number(value) from v$parameter where name = 'job_queue_processes'"));
        if (!p->next() || p->value(0).toLongLong() <= 0)
            return 0;
    }
    const ProcessIdentity self = currentProcess();
    std::vector<std::pair<qint64, QString>> due;
    {
        std::unique_ptr<Prepared> p = queue.execute(
            QStringLiteral(
                "select job, cowner from sys.job$ where next_date <= :now and nvl(flag, 0) = 0 "
                "and this_date is null order by next_date, job"),
            {stamp});
        while (p->next())
            due.emplace_back(p->value(0).toLongLong(), p->value(1).toString());
    }
    int ran = 0;
    for (const auto &[job, owner] : due) {
        // Claim the job: only one runner sees this update change a row. The claim names its
        // holder, so that a claim whose runner died can be told from one at work.
        std::unique_ptr<Prepared> claim = queue.execute(
            QStringLiteral("update sys.job$ set this_date = :now, runner_pid = :pid, "
                           "runner_start = :start where job = :job and this_date is null"),
            {stamp, self.pid, self.start, job});
        queue.commit();
        if (claim->rowsAffected() != 1)
            continue;
        runJob(queue, sid, job, owner, stamp);
        ++ran;
        queue.commit();
    }
    return ran;
}

JobQueueService::JobQueueService(const DataDirectory &directory, const QStringList &sids,
                                 int tickMilliseconds)
    : directory_(directory), sids_(sids), tick_(tickMilliseconds) {}

JobQueueService::~JobQueueService() {
    stop();
    wait();
}

void JobQueueService::stop() {
    stopping_ = true;
}

QString JobQueueService::lastError() const {
    QMutexLocker lock(&mutex_);
    return lastError_;
}

void JobQueueService::run() {
    JobQueue queue(directory_);
    while (!stopping_) {
        for (const QString &sid : sids_.isEmpty() ? directory_.list() : sids_) {
            try {
                jobsRun_ += queue.runDue(sid, QDateTime::currentDateTime());
            } catch (const OraError &e) {
                QMutexLocker lock(&mutex_);
                lastError_ = sid + QStringLiteral(": ") + e.message();
            }
        }
        for (int waited = 0; waited < tick_ && !stopping_; waited += 20)
            QThread::msleep(20);
    }
}

} // namespace nevdb
