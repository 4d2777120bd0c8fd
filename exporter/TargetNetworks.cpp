#include "TargetNetworks.h"

#include "check/PeerAddress.h"

#include <QStringList>

std::optional<TargetNetworks> TargetNetworks::parse(const QString &text)
{
    QList<Network> networks;
    for (const QString &entry : text.split(QLatin1Char(','))) {
        const QString trimmed = entry.trimmed();
        const int slash = trimmed.indexOf(QLatin1Char('/'));
        const QHostAddress address = PeerAddress::parse(slash < 0 ? trimmed : trimmed.left(slash));
        if (address.isNull())
            return std::nullopt;
        int length = 32;
        if (slash >= 0) {
            bool isNumber = false;
            const QString digits = trimmed.mid(slash + 1);
            length = digits.toInt(&isNumber);
            if (!isNumber || digits.size() > 2 || !digits.at(0).isDigit() || length < 0 || length > 32)
                return std::nullopt;
        }
        // The network's own address, whatever host bits were typed.
        const quint32 mask = length == 0 ? 0 : ~quint32(0) << (32 - length);
        networks.append({QHostAddress(address.toIPv4Address() & mask), length});
    }
    return TargetNetworks(networks);
}

bool TargetNetworks::allows(const QHostAddress &target, const QList<QNetworkAddressEntry> &ownNetworks) const
{
    if (!listed.isEmpty()) {
        for (const Network &network : listed) {
            if (target.isInSubnet(network))
                return true;
        }
        return false;
    }
    for (const QNetworkAddressEntry &own : ownNetworks) {
        if (target.isInSubnet(own.ip(), own.prefixLength()))
            return true;
    }
    return false;
}

QString TargetNetworks::refusalText() const
{
    if (listed.isEmpty())
        return QStringLiteral("not on a network this machine is directly connected to");
    QStringList names;
    for (const Network &network : listed)
        names.append(network.first.toString() + QLatin1Char('/') + QString::number(network.second));
    return QStringLiteral("not in the allowed networks (%1)").arg(names.join(QStringLiteral(", ")));
}
