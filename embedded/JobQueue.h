#pragma once

// The job queue of the embedded databases: runs the jobs of SYS.JOB$ when they are due, as
// Oracle's job queue processes do.

#include "DataDirectory.h"

#include <QDateTime>

namespace nevdb {

class JobQueue {
public:
    explicit JobQueue(const DataDirectory &directory) : directory_(directory) {}

    // Runs once every job of the database that is due at `now` and not broken; returns how
    // many ran. Nothing runs while job_queue_processes is 0. Two runners never run the same
    // job: each claims a job before running it. A job runs in a session of its schema user;
    // after it, INTERVAL# gives the next date (evaluated in that session; NULL removes the
    // job). A failing job is retried later and is broken after 16 failures.
    int runDue(const QString &sid, const QDateTime &now);

private:
    DataDirectory directory_;
};

} // namespace nevdb
