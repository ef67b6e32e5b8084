#pragma once

// UTL_TCP for PL/SQL: TCP client connections of one session, with Oracle's calls, the
// connection record (UTL_TCP.CONNECTION) and its errors: ORA-29260 network error, ORA-29259
// end-of-input reached, ORA-29276 transfer timeout. Waits are blocking, in slices, so that a
// killed session stops waiting.

#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpSocket;

namespace nevdb::plsql {

struct Variable;

class UtlTcp {
public:
    explicit UtlTcp(std::function<void()> checkKilled);
    ~UtlTcp();

    // The fields of UTL_TCP.CONNECTION, empty.
    static std::vector<Variable> connectionFields();

    // Whether `name` (without "UTL_TCP.") is a function or procedure of the package.
    static bool isRoutine(const QString &name);
    // Calls UTL_TCP.<name> with its arguments by position; named ones are put in their place
    // first (see argumentOrder).
    QVariant call(const QString &name, const QVariantList &arguments);
    // The parameter names of a routine, in order, for calls with named arguments.
    static QStringList argumentOrder(const QString &name);

    void closeAll();

private:
    QVariant open(const QVariantList &a);
    QTcpSocket &socketOf(const QVariant &connection);
    // Waits until a line (or `bytes` bytes) can be read; false when the peer closed first.
    bool waitFor(QTcpSocket &socket, const QVariant &connection, qint64 bytes, bool line);

    std::function<void()> checkKilled_;
    std::map<qint64, std::unique_ptr<QTcpSocket>> sockets_;
    qint64 nextId_ = 0;
};

} // namespace nevdb::plsql
