#ifndef TARGETNETWORKS_H
#define TARGETNETWORKS_H

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QPair>
#include <QString>

#include <optional>

// Where a probe may send a check: by default only to the subnets this
// machine is directly on (as its services answer only those), or to the
// networks an administrator lists instead. Pure.
class TargetNetworks
{
public:
    using Network = QPair<QHostAddress, int>;

    // Directly connected subnets only.
    TargetNetworks() = default;
    explicit TargetNetworks(const QList<Network> &listed) : listed(listed) {}

    // A list such as "10.1.0.0/16,192.0.2.7": IPv4 networks in CIDR form
    // (a bare address is one host), separated by commas; none when any
    // entry is not one.
    static std::optional<TargetNetworks> parse(const QString &text);

    // Whether `target` lies in the listed networks or, with none listed, on
    // one of `ownNetworks`.
    bool allows(const QHostAddress &target, const QList<QNetworkAddressEntry> &ownNetworks) const;
    // What a refused target is told.
    QString refusalText() const;

    bool isListed() const { return !listed.isEmpty(); }
    QList<Network> networks() const { return listed; }

private:
    QList<Network> listed;
};

#endif
