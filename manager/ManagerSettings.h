#pragma once

// "net.cfg" in the program's folder: section "Network", keys "IP" (default: the computer's
// own address), "Port" (default 3223), "Listen" (the one local address the server binds to;
// default: every address), "IdleTimeout" (seconds a connection may stay silent, default 300)
// and "MaxConnections" (open at once, default 4,096). Read at start, IP and Port written at
// exit; an unreadable file counts as missing, a value that is no positive number as absent.

#include <QString>

namespace nevral {

struct ManagerSettings {
    static constexpr int kDefaultPort = 3223;
    QString ip;
    int port = kDefaultPort;
    QString listen; // empty: every local address
    static constexpr int kDefaultIdleTimeout = 300;
    static constexpr int kDefaultMaxConnections = 4096;
    int idleTimeout = kDefaultIdleTimeout; // seconds
    int maxConnections = kDefaultMaxConnections;

    static ManagerSettings load(const QString &folder);
    // Writes IP, and Port when `portText` (blanks removed) is a number; false when the file
    // cannot be written.
    static bool save(const QString &folder, const QString &ip, const QString &portText);
};

} // namespace nevral
