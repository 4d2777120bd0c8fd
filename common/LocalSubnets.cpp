#include "LocalSubnets.h"

#include <QNetworkInterface>

bool LocalSubnets::contains(const QHostAddress &source)
{
    if (!sinceRefresh.isValid() || sinceRefresh.elapsed() >= refreshMs) {
        subnets = current();
        sinceRefresh.start();
    }
    return inAny(source, subnets);
}

bool LocalSubnets::inAny(const QHostAddress &source, const QList<Subnet> &subnets)
{
    bool isIpv4 = false;
    const QHostAddress address(source.toIPv4Address(&isIpv4));
    if (!isIpv4)
        return false;
    for (const Subnet &subnet : subnets) {
        if (address.isInSubnet(subnet))
            return true;
    }
    return false;
}

QList<LocalSubnets::Subnet> LocalSubnets::current()
{
    QList<Subnet> subnets;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (!iface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && entry.prefixLength() >= 0)
                subnets.append({entry.ip(), entry.prefixLength()});
        }
    }
    return subnets;
}
