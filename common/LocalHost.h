#pragma once

#include <QHostAddress>
#include <QString>

namespace nevral {

// The computer's host name and the first IPv4 address that name resolves to, in dotted
// decimal form. On failure returns false: with no host name the error text is left as it
// was; a name that does not resolve to an IPv4 address leaves the address empty.
bool GetLocalHostAndIP(QString &hostName, QString &address, QString &errorText);

// Four decimal numbers joined by "." (no leading zeros, no final point); empty for an
// address that is not IPv4.
QString DottedDecimal(const QHostAddress &address);

} // namespace nevral
