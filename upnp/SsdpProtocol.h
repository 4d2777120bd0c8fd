#ifndef SSDPPROTOCOL_H
#define SSDPPROTOCOL_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <functional>

class QUdpSocket;
struct SsdpDevice;

// The SSDP side of the UPnP multicast check: the group, the device type by
// which instances recognise each other, and the three messages they speak.
// Every instance must use the same device type, so it is defined here once.
class SsdpProtocol
{
public:
    static const QHostAddress group;       // 239.255.255.250
    static constexpr quint16 port = 1900;
    static const QByteArray vendorDomain;
    static const QByteArray deviceTypeName; // "urn:" + vendorDomain + ":device:DorselReachability"
    static const QByteArray deviceTypeUrn;  // deviceTypeName + ":1"
    static const QByteArray locationUrl;    // names the loopback host; no port, no path

    // The messages as older instances send them.
    static QByteArray notifyMessage();
    static QByteArray okResponse();
    static QByteArray mSearchRequest();

    // The same lines first, unchanged but for the location, so that older
    // instances match them as before; then, for a standard device, the
    // headers a UPnP control point needs.
    static QByteArray notifyMessage(const SsdpDevice &device, const QByteArray &location);
    static QByteArray okResponse(const SsdpDevice &device, const QByteArray &location, const QByteArray &searchTarget);

    static const QByteArray rootDeviceTarget; // "upnp:rootdevice"
    static const QByteArray allTarget;        // "ssdp:all"
    // The unique service name of `target` of `device`.
    static QByteArray usn(const SsdpDevice &device, const QByteArray &target);
    // The targets of `device` a search for `searchTarget` asks about, one
    // answer each, in the order they are answered.
    static QList<QByteArray> matchingTargets(const SsdpDevice &device, const QByteArray &searchTarget);

    // The value of header `name` (any case) in `text`, trimmed; null when
    // there is no such header. The first line is not a header.
    static QByteArray headerValue(const QByteArray &text, const QByteArray &name);

    // The part of a datagram that is searched: its bytes up to the first
    // zero byte, or all of them.
    static QByteArray searchableText(const QByteArray &datagram);

    // One socket per own IPv4 address, in address order, each bound to
    // (address, firstPort + i) for the first i in 0 .. portAttempts - 1 whose
    // port is free. The port is taken exclusively, so that two senders on one
    // machine never share one and the unicast answers reach the socket that
    // asked. `bindFailed` is told of every socket that got no port and says
    // whether to keep it. The caller owns the sockets.
    static constexpr int portAttempts = 21;
    using BindFailed = std::function<bool(QUdpSocket *socket, const QHostAddress &address)>;
    static QList<QUdpSocket *> openSenderSockets(quint16 firstPort, const BindFailed &bindFailed);

    // Sends `message` to the group from every socket.
    static void multicast(const QList<QUdpSocket *> &sockets, const QByteArray &message);

private:
    static bool bindFreePort(QUdpSocket *socket, const QHostAddress &address, quint16 firstPort);
};

#endif
