#pragma once

// A manager server that takes every request ("FOI") and never runs it, as a manager does whose
// runner cannot reach the database.

#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// A manager server that takes every request ("FOI") and keeps its line, on a thread of
// its own so that it answers while the test waits for the job queue.
class FakeManager : public QThread {
public:
    quint16 port = 0;

    FakeManager() {
        start();
        ready.acquire(); // until the server listens
    }
    QStringList requests() {
        const QMutexLocker lock(&mutex);
        return lines;
    }
    ~FakeManager() override {
        quit();
        wait();
    }

protected:
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket *c = server.nextPendingConnection();
            c->write("FALA...\r\n");
            QObject::connect(c, &QTcpSocket::readyRead, [this, c] {
                while (c->canReadLine()) {
                    const QString line = QString::fromUtf8(c->readLine()).trimmed();
                    if (line.compare("VALEU", Qt::CaseInsensitive) == 0) {
                        c->disconnectFromHost();
                        return;
                    }
                    const QMutexLocker lock(&mutex);
                    lines.append(line);
                    c->write("FOI\r\n");
                }
            });
        });
        ready.release();
        exec();
    }

private:
    QSemaphore ready;
    QMutex mutex;
    QStringList lines;
};

} // namespace
