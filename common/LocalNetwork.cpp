#include "common/LocalNetwork.h"

#include <Skylane.h>

#include <QNetworkInterface>

QString currentWifiSsid()
{
    char ssid[maxSsidBytes];
    int length = -1;
    int other = -1;
    if (getCurConnectedWifi(ssid, &length, &other) < 0)
        return QString();
    if (length < 0)
        length = 0;
    if (length > maxSsidBytes)
        length = maxSsidBytes;
    return QString::fromLocal8Bit(ssid, length);
}

QList<QNetworkAddressEntry> localIpv4Networks()
{
    // A lookup of the own host name yields only loopback on Linux, so the
    // interface list is the source of truth.
    QList<QNetworkAddressEntry> networks;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                networks.append(entry);
        }
    }
    return networks;
}

QList<QHostAddress> localIpv4Addresses()
{
    QList<QHostAddress> addresses;
    const auto networks = localIpv4Networks();
    for (const QNetworkAddressEntry &entry : networks)
        addresses.append(entry.ip());
    return addresses;
}

QStringList localIpv4Strings()
{
    QStringList strings;
    const auto addresses = localIpv4Addresses();
    for (const QHostAddress &address : addresses)
        strings.append(address.toString());
    return strings;
}
