#ifndef LOCALSUBNETS_H
#define LOCALSUBNETS_H

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPair>

// The IPv4 subnets this machine's interfaces are directly on (loopback
// included): a source outside them is not a peer on the same network, and
// is most likely spoofed. The addresses are read from the kernel through a
// routing socket of its own, opened by open() or at the first look, so that
// they are those of the network the responder's socket lives in; they are
// read again at most every refreshMs, so that a flood does not list them
// once a datagram. One thread uses an instance.
class LocalSubnets
{
public:
    using Subnet = QPair<QHostAddress, int>;

    LocalSubnets() = default;
    ~LocalSubnets();
    LocalSubnets(const LocalSubnets &) = delete;
    LocalSubnets &operator=(const LocalSubnets &) = delete;

    // Opens the routing socket in the calling thread's network.
    bool open();

    // True when `source` lies on one of the subnets. Nothing known (the
    // addresses could never be read) lets nothing in; a later failed
    // reading keeps what was read before.
    bool contains(const QHostAddress &source);

    static bool inAny(const QHostAddress &source, const QList<Subnet> &subnets);

    static constexpr int refreshMs = 2000;

private:
    bool read(QList<Subnet> *read);

    int fd = -1;
    quint32 sequence = 0;
    QList<Subnet> subnets;
    QElapsedTimer sinceRefresh;
};

#endif
