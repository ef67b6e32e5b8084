#pragma once

// The job queue of the embedded databases: runs the jobs of SYS.JOB$ when they are due, as
// Oracle's job queue processes do.

#include "embedded/storage/DataDirectory.h"

#include <QDateTime>
#include <QMutex>
#include <QThread>
#include <atomic>

namespace nevdb {

class Session;

class JobQueue {
public:
    explicit JobQueue(const DataDirectory &directory) : directory_(directory) {}

    // Runs once every job of the database that is due at `now` and not broken; returns how
    // many ran. Nothing runs while job_queue_processes is 0. Two runners never run the same
    // job: each claims a job before running it, and a claim whose runner died is released
    // (the run counted as a failure) and the job runs again. A job runs in a session of its schema
    // user; after it, INTERVAL# gives the next date (evaluated in that session; NULL removes the
    // job). A failing job is retried later and is broken after 16 failures.
    int runDue(const QString &sid, const QDateTime &now);

private:
    void releaseClaimsOfDeadRunners(Session &queue, const QString &stamp);
    void runJob(Session &queue, const QString &sid, qint64 job, const QString &owner,
                const QString &stamp);
    DataDirectory directory_;
};

// The job queue as a background service inside a program: a thread that runs what is due
// in the given databases (all of the data directory when none is given) at every tick, until
// stop() or destruction. Errors of one pass are kept for lastError() and do not stop it.
class JobQueueService : public QThread {
public:
    JobQueueService(const DataDirectory &directory, const QStringList &sids,
                    int tickMilliseconds = 1000);
    ~JobQueueService() override;
    void stop();
    int jobsRun() const { return jobsRun_; }
    QString lastError() const;

protected:
    void run() override;

private:
    DataDirectory directory_;
    QStringList sids_;
    int tick_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> jobsRun_{0};
    mutable QMutex mutex_;
    QString lastError_;
};

} // namespace nevdb
