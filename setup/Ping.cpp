// PingAddress: one ICMP echo through a datagram ICMP socket, which Linux lets an unprivileged
// program open when its group is in net.ipv4.ping_group_range (Debian's default allows every
// group); where it may not, the address the name resolves to stands in for the reply's.
#include "TdmSetup.h"

#include "common/Errors.h"

#include <QHostAddress>
#include <QHostInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace nevral::setup {

namespace {

QHostAddress resolved(const QString &host) {
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress &a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    RaiseError(
        QStringLiteral("The host name %1 cannot be resolved: %2").arg(host, info.errorString()));
}

// The source address of the echo reply, or nothing when no echo could be sent or none came.
std::optional<QString> echo(const QHostAddress &to, int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(to.toIPv4Address());
    unsigned char packet[1024] = {};
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.un.echo.sequence = 0;
    std::memcpy(packet, &header, sizeof header);
    std::optional<QString> from;
    if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&address),
                 sizeof address) > 0) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) > 0) {
            sockaddr_in reply{};
            socklen_t length = sizeof reply;
            unsigned char answer[2048];
            if (::recvfrom(fd, answer, sizeof answer, 0, reinterpret_cast<sockaddr *>(&reply),
                           &length) > 0)
                from = QHostAddress(ntohl(reply.sin_addr.s_addr)).toString();
        } else {
            from = QString(); // sent, but nobody answered
        }
    }
    ::close(fd);
    return from;
}

} // namespace

QString PingAddress(const QString &host) {
    const QHostAddress address = resolved(host);
    if (const std::optional<QString> reply = echo(address, 2000))
        return *reply;
    return address.toString();
}

} // namespace nevral::setup

namespace nevral::setup {

QString CatalogAddress(const QString &machine) {
    const QString echoed = PingAddress(machine);
    return echoed.isEmpty() ? resolved(machine).toString() : echoed;
}

} // namespace nevral::setup
