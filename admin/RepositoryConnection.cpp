#include "RepositoryConnection.h"

#include "common/DatabaseDriver.h"
#include "common/SqlMessage.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace nevral {

namespace {
// After every connect: "." is the session's decimal character and "," its group separator.
const char *const kSessionStatement = "alter session set NLS_NUMERIC_CHARACTERS = \".,\"";
} // namespace

RepositoryConnection::RepositoryConnection(const QString &driver, QObject *parent)
    : QObject(parent), worker_(new QObject),
      name_(QStringLiteral("repository-") + QUuid::createUuid().toString()),
      driver_(driver.isEmpty() ? DatabaseDriver() : driver) {
    thread_.setObjectName(QStringLiteral("repository"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    runHere([this](QSqlDatabase &) { QSqlDatabase::addDatabase(driver_, name_); });
}

RepositoryConnection::~RepositoryConnection() {
    runHere([this](QSqlDatabase &db) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    });
    thread_.quit();
    thread_.wait();
}

void RepositoryConnection::runHere(const std::function<void(QSqlDatabase &)> &work) {
    auto onThread = [this, &work] {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        work(db);
    };
    if (QThread::currentThread() == &thread_)
        onThread();
    else
        QMetaObject::invokeMethod(worker_, onThread, Qt::BlockingQueuedConnection);
}

void RepositoryConnection::post(std::function<void(QSqlDatabase &)> work) {
    QMetaObject::invokeMethod(
        worker_,
        [this, work = std::move(work)] {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            work(db);
        },
        Qt::QueuedConnection);
}

std::optional<QString> RepositoryConnection::open(const QString &database, const QString &user,
                                                  const QString &password) {
    std::optional<QString> failure;
    runHere([&](QSqlDatabase &db) {
        db.close();
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        if (!db.open()) {
            const QSqlError e = db.lastError();
            failure = MessageOf(e);
            return;
        }
        QSqlQuery session(db);
        if (!session.exec(QString::fromLatin1(kSessionStatement))) {
            const QSqlError e = session.lastError();
            failure = MessageOf(e);
            session = QSqlQuery();
            db.close();
        }
    });
    const bool wasOpen = open_.exchange(!failure);
    if (wasOpen != !failure)
        emit openChanged(!failure);
    return failure;
}

void RepositoryConnection::close() {
    runHere([](QSqlDatabase &db) { db.close(); });
    if (open_.exchange(false))
        emit openChanged(false);
}

} // namespace nevral
