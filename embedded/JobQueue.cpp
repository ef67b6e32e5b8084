#include "JobQueue.h"

#include "OraError.h"
#include "Session.h"
#include "Values.h"

#include <cmath>

namespace nevdb {

namespace {
constexpr int kBrokenAfter = 16;
}

int JobQueue::runDue(const QString &sid, const QDateTime &now) {
    ConnectOptions admin{sid,  QStringLiteral("SYS"),        QString(),
                         true, QStringLiteral("nevdb jobs"), true};
    Session queue(directory_, admin);
    {
        std::unique_ptr<Prepared> p = queue.execute(QStringLiteral(
            "select to_number(value) from v$parameter where name = 'job_queue_processes'"));
        if (!p->next() || p->value(0).toLongLong() <= 0)
            return 0;
    }
    const QString stamp = dateText(now);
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
        // Claim the job: only one runner sees this update change a row.
        std::unique_ptr<Prepared> claim = queue.execute(
            QStringLiteral(
                "update sys.job$ set this_date = :now where job = :job and this_date is null"),
            {stamp, job});
        queue.commit();
        if (claim->rowsAffected() != 1)
            continue;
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
                std::unique_ptr<Prepared> p = worker.execute(QStringLiteral("select ") + interval +
                                                             QStringLiteral(" from dual"));
                if (p->next())
                    next = p->value(0);
            }
        } catch (const OraError &) {
            ok = false;
        }
        ++ran;
        if (ok && next.isNull()) { // no next date: the job is done
            queue.execute(QStringLiteral("delete from sys.job$ where job = :job"), {job});
        } else if (ok) {
            const QString nextText = next.typeId() == QMetaType::QDateTime
                                         ? dateText(next.toDateTime())
                                         : next.toString();
            queue.execute(
                QStringLiteral(
                    "update sys.job$ set last_date = :now, this_date = null, next_date = :next, "
                    "failures = 0, total = nvl(total, 0) + 1 where job = :job"),
                {stamp, nextText, job});
        } else {
            // Retried after 1, 2, 4 ... minutes, at most a day; broken after 16 failures.
            const int failed = failures + 1;
            const double minutes = std::min(std::pow(2.0, failed - 1), 1440.0);
            queue.execute(
                QStringLiteral(
                    "update sys.job$ set this_date = null, failures = :f, "
                    "next_date = to_date(:now, 'YYYY-MM-DD HH24:MI:SS') + :m / 1440, "
                    "flag = case when :f2 >= %1 then 1 else nvl(flag, 0) end where job = :job")
                    .arg(kBrokenAfter),
                {failed, stamp, minutes, failed, job});
        }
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
