#include "PeerAddress.h"

#include <QRegularExpression>

QHostAddress PeerAddress::parse(const QString &text)
{
    static const QRegularExpression dottedQuad(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch match = dottedQuad.match(text);
    if (!match.hasMatch())
        return QHostAddress();
    quint32 value = 0;
    for (int group = 1; group <= 4; ++group) {
        const uint number = match.captured(group).toUInt();
        if (number > 255)
            return QHostAddress();
        value = (value << 8) | number;
    }
    return QHostAddress(value);
}

PeerAddress::Checked PeerAddress::check(const QString &text, const NetworkLookup &lookup)
{
    const auto refused = [](Refusal refusal) { return Checked{QHostAddress(), refusal}; };
    const QHostAddress address = parse(text);
    if (address.isNull()) {
        const QHostAddress other(text);
        return refused(other.protocol() == QAbstractSocket::IPv6Protocol ? Refusal::Ipv6Address : Refusal::InvalidAddress);
    }
    if (address == QHostAddress(QHostAddress::AnyIPv4))
        return refused(Refusal::Unspecified);
    if (address.isLoopback())
        return refused(Refusal::Loopback);
    if (address.isMulticast())
        return refused(Refusal::Multicast);
    if (address.isBroadcast())
        return refused(Refusal::Broadcast);
    const QList<QNetworkAddressEntry> ownNetworks = lookup();
    for (const QNetworkAddressEntry &network : ownNetworks) {
        if (address.isEqual(network.ip(), QHostAddress::TolerantConversion))
            return refused(Refusal::OwnAddress);
        // A /31 or /32 has no broadcast address: both ends are hosts.
        if (network.prefixLength() < 31 && address == network.broadcast())
            return refused(Refusal::SubnetBroadcast);
    }
    if (ownNetworks.isEmpty())
        return refused(Refusal::NoNetwork);
    return Checked{address, Refusal::None};
}

QString PeerAddress::refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::InvalidAddress:
        return QStringLiteral("Invalid IP address!");
    case Refusal::Ipv6Address:
        return QStringLiteral("IPv4 addresses only!");
    case Refusal::OwnAddress:
        return QStringLiteral("Can not test with self!");
    case Refusal::Unspecified:
        return QStringLiteral("Can not test with 0.0.0.0: it is no machine's address!");
    case Refusal::Loopback:
        return QStringLiteral("Can not test with a loopback address: it is this machine itself!");
    case Refusal::Multicast:
        return QStringLiteral("Can not test with a multicast address: type the peer's own address!");
    case Refusal::Broadcast:
        return QStringLiteral("Can not test with the broadcast address: type the peer's own address!");
    case Refusal::SubnetBroadcast:
        return QStringLiteral("Can not test with the broadcast address of this machine's network: "
                              "type the peer's own address!");
    case Refusal::NoNetwork:
        return QStringLiteral("This machine has no IPv4 address: connect it to the network first!");
    case Refusal::None:
        break;
    }
    return QString();
}
