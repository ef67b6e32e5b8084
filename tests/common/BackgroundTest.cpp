#include "common/Background.h"
#include "common/Errors.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Lets the worker finish and its deferred deletion happen.
bool waitForDeletion(const QPointer<nevral::TThreadBackground> &worker) {
    return nevral::test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return worker.isNull();
    });
}

TEST(RunInBackground, RunsOnceOnAnotherThreadAndFreesItself) {
    std::atomic<int> calls{0};
    std::atomic<Qt::HANDLE> ranOn{nullptr};
    QPointer<nevral::TThreadBackground> worker = nevral::RunInBackground([&] {
        ++calls;
        ranOn = QThread::currentThreadId();
    });
    ASSERT_TRUE(waitForDeletion(worker));
    EXPECT_EQ(calls, 1);
    EXPECT_NE(ranOn.load(), QThread::currentThreadId());
}

TEST(RunInBackground, AnErrorEndsTheWorkerSilently) {
    QPointer<nevral::TThreadBackground> worker =
        nevral::RunInBackground([] { nevral::RaiseError(QStringLiteral("lost connection")); });
    EXPECT_TRUE(waitForDeletion(worker));
}

TEST(RaiseError, CarriesTheMessage) {
    try {
        nevral::RaiseError(QStringLiteral("ORA-00942: table or view does not exist"));
        FAIL() << "no error raised";
    } catch (const nevral::NevralError &e) {
        EXPECT_EQ(e.message(), "ORA-00942: table or view does not exist");
        EXPECT_STREQ(e.what(), "ORA-00942: table or view does not exist");
    }
}

} // namespace
