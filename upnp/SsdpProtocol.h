#ifndef SSDPPROTOCOL_H
#define SSDPPROTOCOL_H

#include <QByteArray>
#include <QHostAddress>

class QUdpSocket;

// The SSDP side of the UPnP multicast check: the group, the device type by
// which instances recognise each other, and the three messages they speak.
// Every instance must use the same device type, so it is defined here once.
class SsdpProtocol
{
public:
    static const QHostAddress group;       // 239.255.255.250
    static const quint16 port = 1900;
    static const QByteArray vendorDomain;
    static const QByteArray deviceTypeName; // "urn:" + vendorDomain + ":device:DorselReachability"
    static const QByteArray deviceTypeUrn;  // deviceTypeName + ":1"
    static const QByteArray locationUrl;    // names the loopback host; no port, no path

    static QByteArray notifyMessage();
    static QByteArray okResponse();
    static QByteArray mSearchRequest();

    // The part of a datagram that is searched: its bytes up to the first
    // zero byte, or all of them.
    static QByteArray searchableText(const QByteArray &datagram);

    // Binds `socket` to (address, firstPort + i) for i = 0 .. portAttempts - 1,
    // stopping at the first port that is free. The port is taken exclusively,
    // so that two senders on one machine never share one and the unicast
    // answers reach the socket that asked.
    static const int portAttempts = 21;
    static bool bindFreePort(QUdpSocket *socket, const QHostAddress &address, quint16 firstPort);
};

#endif
