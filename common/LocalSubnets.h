#ifndef LOCALSUBNETS_H
#define LOCALSUBNETS_H

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPair>

// The IPv4 subnets this machine's interfaces are directly on (loopback
// included): a source outside them is not a peer on the same network, and
// is most likely spoofed. The list is read again at most every refreshMs,
// so that a flood does not list the interfaces once a datagram. One thread
// uses an instance.
class LocalSubnets
{
public:
    using Subnet = QPair<QHostAddress, int>;

    // True when `source` lies on one of the subnets; an empty list (the
    // interfaces could not be listed) lets nothing in.
    bool contains(const QHostAddress &source);

    static bool inAny(const QHostAddress &source, const QList<Subnet> &subnets);
    static QList<Subnet> current();

    static constexpr int refreshMs = 2000;

private:
    QList<Subnet> subnets;
    QElapsedTimer sinceRefresh;
};

#endif
