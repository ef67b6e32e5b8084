#include "LocalHost.h"

#include <QHostInfo>

namespace nevral {

QString DottedDecimal(const QHostAddress &address) {
    bool isIPv4 = false;
    const quint32 value = address.toIPv4Address(&isIPv4);
    // Through a plain IPv4 address so that an IPv4-mapped IPv6 one prints as four numbers too.
    return isIPv4 ? QHostAddress(value).toString() : QString();
}

bool GetLocalHostAndIP(QString &hostName, QString &address, QString &errorText) {
    Q_UNUSED(errorText); // the socket layer's start-up errors cannot happen here
    address.clear();
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        return false;
    hostName = name;
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress &candidate : info.addresses()) {
        const QString dotted = DottedDecimal(candidate);
        if (!dotted.isEmpty()) {
            address = dotted;
            return true;
        }
    }
    return false;
}

} // namespace nevral
