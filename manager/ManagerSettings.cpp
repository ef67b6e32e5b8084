#include "ManagerSettings.h"

#include "common/LocalHost.h"

#include <QDir>
#include <QSettings>

namespace nevral {

namespace {
QString fileIn(const QString &folder) {
    return QDir(folder).filePath(QStringLiteral("net.cfg"));
}
} // namespace

ManagerSettings ManagerSettings::load(const QString &folder) {
    QSettings file(fileIn(folder), QSettings::IniFormat);
    ManagerSettings s;
    QString host, address, error;
    GetLocalHostAndIP(host, address, error); // empty when the lookup fails
    s.ip = file.value(QStringLiteral("Network/IP"), address).toString();
    bool ok = false;
    const int port = file.value(QStringLiteral("Network/Port"), kDefaultPort).toInt(&ok);
    s.port = ok ? port : kDefaultPort;
    s.listen = file.value(QStringLiteral("Network/Listen")).toString().trimmed();
    auto positive = [&](const char *key, int fallback) {
        bool number = false;
        const int v = file.value(QLatin1String(key)).toInt(&number);
        return number && v > 0 ? v : fallback;
    };
    s.idleTimeout = positive("Network/IdleTimeout", kDefaultIdleTimeout);
    s.maxConnections = positive("Network/MaxConnections", kDefaultMaxConnections);
    return s;
}

bool ManagerSettings::save(const QString &folder, const QString &ip, const QString &portText) {
    QSettings file(fileIn(folder), QSettings::IniFormat);
    file.setValue(QStringLiteral("Network/IP"), QString(ip).remove(QLatin1Char(' ')));
    bool ok = false;
    const int port = QString(portText).remove(QLatin1Char(' ')).toInt(&ok);
    if (ok) // a Port field without a number leaves "Port" unwritten
        file.setValue(QStringLiteral("Network/Port"), port);
    file.sync();
    return file.status() == QSettings::NoError;
}

} // namespace nevral
