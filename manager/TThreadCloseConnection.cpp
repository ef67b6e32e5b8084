#include "TThreadCloseConnection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace nevral {

TThreadCloseConnection::TThreadCloseConnection(ConnectionSettings settings, qint64 sessionId)
    : settings_(std::move(settings)), sessionId_(sessionId) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TThreadCloseConnection::run() {
    // Before the runner has read its session identifier there is no session of its own to
    // end (0 would name none): nothing is done.
    if (sessionId_ == 0)
        return;
    const QString name = QStringLiteral("killer-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings_.driver, name);
        db.setDatabaseName(settings_.sid);
        db.setUserName(settings_.user);
        db.setPassword(settings_.password);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT 'alter system kill session '''||SID||', "
                                          "'||serial#||'''' FROM V$SESSION WHERE  AUDSID = ") +
                           QString::number(sessionId_))) {
                const QString statement = query.next() ? query.value(0).toString() : QString();
                query.exec(statement); // an empty one fails: nothing is reported
            }
            query = QSqlQuery(); // the query ends before its connection
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace nevral
