#include "ConnectionThread.h"

#include "ManagerServer.h"
#include "ManagerView.h"
#include "TThreadRunProc.h"
#include "UiThread.h"

#include "common/KeyValue.h"
#include "common/Log.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

namespace nevral {

namespace {
constexpr int kSliceMs = 100; // how often a waiting connection looks at the switch

struct ConnectionError {
    QString message;
};
} // namespace

ConnectionThread::ConnectionThread(qintptr descriptor, ManagerServer &server, ManagerView &view)
    : descriptor_(descriptor), server_(server), view_(view) {}

// The text that goes with every log line of the connection: the client's address and the
// last line read (ACTION comes from there).
void ConnectionThread::log(const QString &message) {
    WriteLog(QStringLiteral("IP=") + address_ + QLatin1Char('|') + lastLine_, message);
}

void ConnectionThread::startRunner(const QString &requestText) {
    // The runner and its row come from the window's thread. The connection does not wait
    // for them: "FOI" only says that the request was taken, and the window's thread may be
    // busy with other clients' rows.
    postToUiThread(&server_, [requestText, &view = view_] {
        auto *runner = new TThreadRunProc(requestText, view, runOnUiThread);
        view.addSessionRow(runner);
        runner->launch();
    });
}

void ConnectionThread::run() {
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(descriptor_)) {
        server_.ended(this);
        return;
    }
    const QHostAddress peer = socket.peerAddress();
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4); // an IPv4 client of the dual-stack socket
    address_ = isV4 ? QHostAddress(v4).toString() : peer.toString();
    auto send = [&](const QByteArray &line) {
        socket.write(line + "\r\n");
        while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForBytesWritten(kSliceMs);
    };
    try {
        send("FALA...");
        log(QStringLiteral("New Connection"));
        QByteArray buffer;
        QElapsedTimer silent; // since the client last sent something
        silent.start();
        while (!stop_) {
            const qsizetype end = buffer.indexOf('\n');
            if (end < 0) {
                if (buffer.size() > ManagerServer::kMaxLineLength)
                    throw ConnectionError{QStringLiteral("Max line length exceeded.")};
                if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kSliceMs)) {
                    if (socket.state() != QAbstractSocket::ConnectedState)
                        throw ConnectionError{socket.errorString()};
                    if (silent.elapsed() > server_.idleTimeoutMs())
                        throw ConnectionError{
                            QStringLiteral("Idle for more than %1 seconds: closed.")
                                .arg(server_.idleTimeoutMs() / 1000)};
                    continue;
                }
                buffer += socket.read(ManagerServer::kMaxLineLength + 2 - buffer.size());
                silent.restart();
                continue;
            }
            QByteArray raw = buffer.left(end);
            buffer.remove(0, end + 1);
            if (raw.endsWith('\r'))
                raw.chop(1);
            if (raw.size() > ManagerServer::kMaxLineLength)
                throw ConnectionError{QStringLiteral("Max line length exceeded.")};
            const QString line = QString::fromLocal8Bit(raw);
            lastLine_ = line;
            if (line.isEmpty())
                continue;
            if (line.compare(QLatin1String("VALEU"), Qt::CaseInsensitive) == 0) {
                log(QStringLiteral("Disconnect"));
                break;
            }
            if (line.contains(QLatin1String("TYPE=ORACLE_PROCEDURE"))) {
                const QString requestText =
                    QStringLiteral("IP=") + address_ + QLatin1Char('|') + line;
                const QString procName = ValueOf(QStringLiteral("PROC_NAME"), requestText);
                // A request without what a runner needs still goes the protocol's way, but
                // says so first: a runner without a statement or a database fails unseen.
                // (One without its password is the protocol's own case, logged by its runner.)
                QStringList missing;
                for (const char *field : {"SID", "USER_NAME", "PROC_NAME"})
                    if (ValueOf(QLatin1String(field), requestText).isEmpty())
                        missing.append(QLatin1String(field));
                if (!missing.isEmpty())
                    log(QStringLiteral("Request without %1.")
                            .arg(missing.join(QStringLiteral(", "))));
                log(QStringLiteral("Start Solicitation of ") + procName);
                startRunner(requestText);
                send("FOI");
                log(QStringLiteral("End Solicitation of ") + procName);
                continue;
            }
            // Echoed as read, but never a password; logged before the answer goes, as every
            // line is.
            log(QStringLiteral("Read ") + line);
            const QString masked = MaskSecrets(line);
            send(masked == line ? raw : masked.toLocal8Bit());
        }
    } catch (const ConnectionError &e) {
        log(e.message);
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(kSliceMs);
    server_.ended(this);
}

} // namespace nevral
