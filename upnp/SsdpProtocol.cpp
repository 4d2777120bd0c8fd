#include "SsdpProtocol.h"

#include "common/LocalNetwork.h"

#include <QUdpSocket>

namespace {
const QByteArray lineEnd = QByteArrayLiteral("\r\n");

QByteArray message(std::initializer_list<QByteArray> lines)
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + lineEnd;
    return text + lineEnd;
}
}

const QHostAddress SsdpProtocol::group(QStringLiteral("239.255.255.250"));
// dorsel-diagnosis.invalid, written the way UPnP URNs spell a domain: with
// its periods as hyphens.
const QByteArray SsdpProtocol::vendorDomain = QByteArrayLiteral("dorsel-diagnosis-invalid");
const QByteArray SsdpProtocol::deviceTypeName = "urn:" + vendorDomain + ":device:DorselReachability";
const QByteArray SsdpProtocol::deviceTypeUrn = deviceTypeName + ":1";
const QByteArray SsdpProtocol::locationUrl = QByteArrayLiteral("http://localhost");

QByteArray SsdpProtocol::notifyMessage()
{
    return message({"NOTIFY * HTTP/1.1",
                    "HOST: 239.255.255.250:1900",
                    "CACHE-CONTROL: max-age=30",
                    "LOCATION: " + locationUrl,
                    "NT: " + deviceTypeUrn,
                    "NTS: ssdp:alive"});
}

QByteArray SsdpProtocol::okResponse()
{
    return message({"HTTP/1.1 200 OK",
                    "CACHE-CONTROL: max-age=30",
                    "LOCATION:" + locationUrl,
                    "ST: " + deviceTypeUrn});
}

QByteArray SsdpProtocol::mSearchRequest()
{
    return message({"M-SEARCH * HTTP/1.1",
                    "Host: 239.255.255.250:1900",
                    "ST: " + deviceTypeUrn,
                    "Man: \"ssdp:discover\"",
                    "MX: 3"});
}

QByteArray SsdpProtocol::searchableText(const QByteArray &datagram)
{
    const int zero = datagram.indexOf('\0');
    return zero < 0 ? datagram : datagram.left(zero);
}

bool SsdpProtocol::bindFreePort(QUdpSocket *socket, const QHostAddress &address, quint16 firstPort)
{
    for (int i = 0; i < portAttempts; ++i) {
        if (socket->bind(address, quint16(firstPort + i), QUdpSocket::DontShareAddress))
            return true;
    }
    return false;
}

QList<QUdpSocket *> SsdpProtocol::openSenderSockets(quint16 firstPort, const BindFailed &bindFailed)
{
    QList<QUdpSocket *> sockets;
    const QList<QHostAddress> addresses = localIpv4Addresses();
    for (const QHostAddress &address : addresses) {
        auto *socket = new QUdpSocket;
        if (bindFreePort(socket, address, firstPort) || bindFailed(socket, address))
            sockets.append(socket);
        else
            delete socket;
    }
    return sockets;
}

void SsdpProtocol::multicast(const QList<QUdpSocket *> &sockets, const QByteArray &message)
{
    for (QUdpSocket *socket : sockets)
        socket->writeDatagram(message, group, port);
}
