#ifndef PEERADDRESS_H
#define PEERADDRESS_H

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QString>

#include <functional>

// The peer's address as a person types it, read the same way by the window
// and the terminal: four dotted groups of one to three decimal digits, each
// at most 255. A leading zero is not octal ("010" is ten): the window's
// field invites three-digit groups such as "192.168.001.010".
class PeerAddress
{
    Q_GADGET

public:
    // Why a typed text cannot be a peer's address; None when it can.
    enum class Refusal {
        None,
        InvalidAddress,   // not four decimal groups
        Ipv6Address,      // an IPv6 address: the checks run over IPv4
        Unspecified,      // 0.0.0.0
        Loopback,         // 127.0.0.0/8: this machine itself
        Multicast,        // 224.0.0.0/4: a group, no machine
        Broadcast,        // 255.255.255.255
        SubnetBroadcast,  // the broadcast address of a network this machine is on
        OwnAddress,       // one of this machine's addresses
        NoNetwork,        // this machine has no IPv4 address: it can reach no peer
    };
    Q_ENUM(Refusal)

    // A typed text, read: the peer's address, or why it cannot be one.
    struct Checked {
        QHostAddress address;  // null when refused
        Refusal refusal = Refusal::None;
    };

    // The address; null when the text is not one.
    static QHostAddress parse(const QString &text);

    // Reads `text` once and tells whether it can name a peer, given this
    // machine's networks: the one reading the window and the terminal
    // share. Compares addresses, not texts: "010.000.000.001" is 10.0.0.1.
    // Without any network this machine can reach no peer (NoNetwork), but
    // a text that is no address is still told as such. The networks are
    // looked up only for a text that is an address.
    using NetworkLookup = std::function<QList<QNetworkAddressEntry>()>;
    static Checked check(const QString &text, const NetworkLookup &ownNetworks);
    // What the user is told for a refusal; empty for None.
    static QString refusalText(Refusal refusal);
};

#endif
