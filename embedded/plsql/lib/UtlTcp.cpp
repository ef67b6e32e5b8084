#include "UtlTcp.h"

#include "embedded/OraError.h"
#include "embedded/plsql/Interpreter.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QTcpSocket>

namespace nevdb::plsql {

namespace {

constexpr int kSliceMs = 100; // how often a wait looks for a kill of its session

[[noreturn]] void networkError(const QString &text) {
    throw OraError(29260, QStringLiteral("network error: %1").arg(text));
}

const QHash<QString, QStringList> &signatures() {
    static const QHash<QString, QStringList> s = {
        {QStringLiteral("OPEN_CONNECTION"),
         {"REMOTE_HOST", "REMOTE_PORT", "LOCAL_HOST", "LOCAL_PORT", "IN_BUFFER_SIZE",
          "OUT_BUFFER_SIZE", "CHARSET", "NEWLINE", "TX_TIMEOUT", "WALLET_PATH", "WALLET_PASSWORD"}},
        {QStringLiteral("WRITE_LINE"), {"C", "DATA"}},
        {QStringLiteral("WRITE_TEXT"), {"C", "DATA", "LEN"}},
        {QStringLiteral("GET_LINE"), {"C", "REMOVE_CRLF", "PEEK"}},
        {QStringLiteral("GET_TEXT"), {"C", "LEN", "PEEK"}},
        {QStringLiteral("AVAILABLE"), {"C", "TIMEOUT"}},
        {QStringLiteral("FLUSH"), {"C"}},
        {QStringLiteral("CLOSE_CONNECTION"), {"C"}},
        {QStringLiteral("CLOSE_ALL_CONNECTIONS"), {}},
    };
    return s;
}

bool truth(const QVariant &v) {
    return !v.isNull() && v.toBool();
}

} // namespace

UtlTcp::UtlTcp(std::function<void()> checkKilled) : checkKilled_(std::move(checkKilled)) {}

UtlTcp::~UtlTcp() = default;

std::vector<Variable> UtlTcp::connectionFields() {
    std::vector<Variable> fields;
    auto add = [&](const char *name, const char *type, int length) {
        Variable f;
        f.name = QLatin1String(name);
        f.type.name = f.name;
        f.type.dataType = QLatin1String(type);
        f.type.length = length;
        if (f.type.dataType == QLatin1String("NUMBER"))
            f.type.scale = 0;
        fields.push_back(f);
    };
    add("REMOTE_HOST", "VARCHAR2", 255);
    add("REMOTE_PORT", "NUMBER", 22);
    add("LOCAL_HOST", "VARCHAR2", 255);
    add("LOCAL_PORT", "NUMBER", 22);
    add("CHARSET", "VARCHAR2", 30);
    add("NEWLINE", "VARCHAR2", 2);
    add("TX_TIMEOUT", "NUMBER", 22);
    add("PRIVATE_SD", "NUMBER", 22);
    return fields;
}

bool UtlTcp::isRoutine(const QString &name) {
    return signatures().contains(name);
}

QStringList UtlTcp::argumentOrder(const QString &name) {
    return signatures().value(name);
}

QVariant UtlTcp::call(const QString &name, const QVariantList &a) {
    if (name == QLatin1String("OPEN_CONNECTION"))
        return open(a);
    if (name == QLatin1String("CLOSE_ALL_CONNECTIONS")) {
        closeAll();
        return {};
    }
    const QVariant connection = a.value(0);
    if (name == QLatin1String("CLOSE_CONNECTION")) {
        const qint64 id = connection.toMap().value(QStringLiteral("PRIVATE_SD")).toLongLong();
        auto it = sockets_.find(id);
        if (it == sockets_.end())
            networkError(QStringLiteral("not connected"));
        it->second->disconnectFromHost();
        sockets_.erase(it);
        return {};
    }
    QTcpSocket &socket = socketOf(connection);
    if (name == QLatin1String("WRITE_LINE") || name == QLatin1String("WRITE_TEXT")) {
        QByteArray data = a.value(1).toString().toUtf8();
        if (name == QLatin1String("WRITE_TEXT") && !a.value(2).isNull())
            data = data.left(a.value(2).toInt());
        if (name == QLatin1String("WRITE_LINE")) {
            const QVariant newline = connection.toMap().value(QStringLiteral("NEWLINE"));
            data += newline.isNull() ? QByteArray("\r\n") : newline.toString().toUtf8();
        }
        if (socket.write(data) != data.size())
            networkError(socket.errorString());
        while (socket.bytesToWrite() > 0) {
            checkKilled_();
            if (!socket.waitForBytesWritten(kSliceMs) &&
                socket.state() != QAbstractSocket::ConnectedState)
                networkError(socket.errorString());
        }
        return qlonglong(data.size());
    }
    if (name == QLatin1String("FLUSH")) {
        while (socket.bytesToWrite() > 0) {
            checkKilled_();
            if (!socket.waitForBytesWritten(kSliceMs) &&
                socket.state() != QAbstractSocket::ConnectedState)
                networkError(socket.errorString());
        }
        return {};
    }
    if (name == QLatin1String("AVAILABLE")) {
        if (socket.bytesAvailable() == 0 && !a.value(1).isNull()) {
            QDeadlineTimer deadline(qint64(a.value(1).toDouble() * 1000));
            while (socket.bytesAvailable() == 0 && !deadline.hasExpired() &&
                   socket.state() == QAbstractSocket::ConnectedState) {
                checkKilled_();
                socket.waitForReadyRead(int(std::min<qint64>(kSliceMs, deadline.remainingTime())));
            }
        }
        return qlonglong(socket.bytesAvailable());
    }
    if (name == QLatin1String("GET_LINE")) {
        if (!waitFor(socket, connection, 0, true))
            throw OraError(29259, QStringLiteral("end-of-input reached"));
        const bool peek = truth(a.value(2));
        QByteArray line = peek ? socket.peek(socket.bytesAvailable()) : QByteArray();
        if (peek) {
            const qsizetype end = line.indexOf('\n');
            line = end < 0 ? line : line.left(end + 1);
        } else {
            line = socket.canReadLine() ? socket.readLine() : socket.readAll();
        }
        if (truth(a.value(1))) {
            if (line.endsWith('\n'))
                line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
        }
        return line.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(line));
    }
    if (name == QLatin1String("GET_TEXT")) {
        const qint64 length = a.value(1).isNull() ? 1 : a.value(1).toLongLong();
        if (!waitFor(socket, connection, length, false))
            throw OraError(29259, QStringLiteral("end-of-input reached"));
        const QByteArray data = truth(a.value(2)) ? socket.peek(length) : socket.read(length);
        return data.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(data));
    }
    networkError(QStringLiteral("unknown call UTL_TCP.") + name);
}

QVariant UtlTcp::open(const QVariantList &a) {
    const QString host = a.value(0).toString();
    const int port = a.value(1).toInt();
    if (host.isEmpty() || port <= 0 || port > 65535)
        networkError(QStringLiteral("invalid host or port"));
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(host, quint16(port));
    // The connection waits for tx_timeout seconds at most (NULL: as long as it takes).
    const QVariant timeout = a.value(8);
    QDeadlineTimer deadline = timeout.isNull() ? QDeadlineTimer(QDeadlineTimer::Forever)
                                               : QDeadlineTimer(qint64(timeout.toDouble() * 1000));
    while (socket->state() != QAbstractSocket::ConnectedState) {
        checkKilled_();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            networkError(socket->errorString());
        if (deadline.hasExpired())
            throw OraError(29276, QStringLiteral("transfer timeout"));
        socket->waitForConnected(int(deadline.isForever()
                                         ? kSliceMs
                                         : std::min<qint64>(kSliceMs, deadline.remainingTime())));
    }
    const qint64 id = ++nextId_;
    QVariantMap c;
    c.insert(QStringLiteral("REMOTE_HOST"), host);
    c.insert(QStringLiteral("REMOTE_PORT"), port);
    c.insert(QStringLiteral("LOCAL_HOST"), socket->localAddress().toString());
    c.insert(QStringLiteral("LOCAL_PORT"), socket->localPort());
    c.insert(QStringLiteral("CHARSET"), a.value(6));
    c.insert(QStringLiteral("NEWLINE"),
             a.size() > 7 && !a.value(7).isNull() ? a.value(7) : QVariant(QStringLiteral("\r\n")));
    c.insert(QStringLiteral("TX_TIMEOUT"), timeout);
    c.insert(QStringLiteral("PRIVATE_SD"), id);
    sockets_[id] = std::move(socket);
    return c;
}

QTcpSocket &UtlTcp::socketOf(const QVariant &connection) {
    const qint64 id = connection.toMap().value(QStringLiteral("PRIVATE_SD")).toLongLong();
    auto it = sockets_.find(id);
    if (it == sockets_.end())
        networkError(QStringLiteral("not connected"));
    return *it->second;
}

bool UtlTcp::waitFor(QTcpSocket &socket, const QVariant &connection, qint64 bytes, bool line) {
    const QVariant timeout = connection.toMap().value(QStringLiteral("TX_TIMEOUT"));
    QDeadlineTimer deadline = timeout.isNull() ? QDeadlineTimer(QDeadlineTimer::Forever)
                                               : QDeadlineTimer(qint64(timeout.toDouble() * 1000));
    auto ready = [&] { return line ? socket.canReadLine() : socket.bytesAvailable() >= bytes; };
    while (!ready()) {
        checkKilled_();
        if (socket.state() != QAbstractSocket::ConnectedState)
            return socket.bytesAvailable() > 0; // what is left, then the end
        if (deadline.hasExpired())
            throw OraError(29276, QStringLiteral("transfer timeout"));
        socket.waitForReadyRead(int(deadline.isForever()
                                        ? kSliceMs
                                        : std::min<qint64>(kSliceMs, deadline.remainingTime())));
    }
    return true;
}

void UtlTcp::closeAll() {
    for (auto &[id, socket] : sockets_)
        socket->abort();
    sockets_.clear();
}

} // namespace nevdb::plsql
