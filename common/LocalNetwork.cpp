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

namespace {
QList<QNetworkAddressEntry> ipv4NetworksOf(const QList<QNetworkInterface> &interfaces)
{
    QList<QNetworkAddressEntry> networks;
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

QList<QHostAddress> ipv4AddressesOf(const QList<QNetworkInterface> &interfaces)
{
    QList<QHostAddress> addresses;
    const auto networks = ipv4NetworksOf(interfaces);
    for (const QNetworkAddressEntry &entry : networks)
        addresses.append(entry.ip());
    return addresses;
}

QStringList textsOf(const QList<QHostAddress> &addresses)
{
    QStringList strings;
    for (const QHostAddress &address : addresses)
        strings.append(address.toString());
    return strings;
}
}

// A lookup of the own host name yields only loopback on Linux, so the
// interface list is the source of truth.
QList<QNetworkAddressEntry> localIpv4Networks()
{
    return ipv4NetworksOf(QNetworkInterface::allInterfaces());
}

QList<QHostAddress> localIpv4Addresses()
{
    return ipv4AddressesOf(QNetworkInterface::allInterfaces());
}

bool listLocalIpv4Strings(QStringList *strings)
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.isEmpty())
        return false;
    *strings = textsOf(ipv4AddressesOf(interfaces));
    return true;
}

QStringList localIpv4Strings()
{
    return textsOf(localIpv4Addresses());
}
