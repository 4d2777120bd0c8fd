#include "SsdpProtocol.h"

#include "common/LocalNetwork.h"
#include "upnp/SsdpDevice.h"

#include <QUdpSocket>

#include <algorithm>

namespace {
const QByteArray lineEnd = QByteArrayLiteral("\r\n");

QByteArray message(std::initializer_list<QByteArray> lines, const QList<QByteArray> &more = {})
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + lineEnd;
    for (const QByteArray &line : more)
        text += line + lineEnd;
    return text + lineEnd;
}

// What a standard device adds to both its answers and its announcements.
QList<QByteArray> identityLines(const SsdpDevice &device, const QByteArray &target)
{
    if (!device.isStandard())
        return {};
    return {"SERVER: " + device.server,
            "USN: " + SsdpProtocol::usn(device, target),
            "BOOTID.UPNP.ORG: " + QByteArray::number(device.bootId),
            "CONFIGID.UPNP.ORG: " + QByteArray::number(device.configId)};
}
}

const QHostAddress SsdpProtocol::group(QStringLiteral("239.255.255.250"));
// dorsel-diagnosis.invalid, written the way UPnP URNs spell a domain: with
// its periods as hyphens.
const QByteArray SsdpProtocol::vendorDomain = QByteArrayLiteral("dorsel-diagnosis-invalid");
const QByteArray SsdpProtocol::deviceTypeName = "urn:" + vendorDomain + ":device:DorselReachability";
const QByteArray SsdpProtocol::deviceTypeUrn = deviceTypeName + ":1";
const QByteArray SsdpProtocol::locationUrl = QByteArrayLiteral("http://localhost");
const QByteArray SsdpProtocol::rootDeviceTarget = QByteArrayLiteral("upnp:rootdevice");
const QByteArray SsdpProtocol::allTarget = QByteArrayLiteral("ssdp:all");

QByteArray SsdpProtocol::notifyMessage()
{
    return notifyMessage(SsdpDevice(), locationUrl);
}

QByteArray SsdpProtocol::okResponse()
{
    return okResponse(SsdpDevice(), locationUrl, deviceTypeUrn);
}

QByteArray SsdpProtocol::notifyMessage(const SsdpDevice &device, const QByteArray &location)
{
    return message({"NOTIFY * HTTP/1.1",
                    "HOST: 239.255.255.250:1900",
                    "CACHE-CONTROL: max-age=30",
                    "LOCATION: " + location,
                    "NT: " + deviceTypeUrn,
                    "NTS: ssdp:alive"},
                   identityLines(device, deviceTypeUrn));
}

QByteArray SsdpProtocol::okResponse(const SsdpDevice &device, const QByteArray &location,
                                    const QByteArray &searchTarget)
{
    QList<QByteArray> more;
    if (device.isStandard())
        more = QList<QByteArray>{"EXT:"} + identityLines(device, searchTarget);
    return message({"HTTP/1.1 200 OK",
                    "CACHE-CONTROL: max-age=30",
                    "LOCATION:" + location,
                    "ST: " + searchTarget},
                   more);
}

QByteArray SsdpProtocol::usn(const SsdpDevice &device, const QByteArray &target)
{
    return target == device.uuid ? device.uuid : device.uuid + "::" + target;
}

QList<QByteArray> SsdpProtocol::matchingTargets(const SsdpDevice &device, const QByteArray &searchTarget)
{
    if (searchTarget == deviceTypeUrn)
        return {deviceTypeUrn};
    if (!device.isStandard())
        return {};
    if (searchTarget == allTarget)
        return {rootDeviceTarget, device.uuid, deviceTypeUrn};
    if (searchTarget == rootDeviceTarget || searchTarget == device.uuid)
        return {searchTarget};
    return {};
}

QByteArray SsdpProtocol::headerValue(const QByteArray &text, const QByteArray &name)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            const QByteArray value = line.mid(colon + 1).trimmed();
            // A control byte inside (a lone CR among them) makes no value
            // anyone sent in earnest, and none to pass on.
            const bool controls = std::any_of(value.begin(), value.end(),
                                              [](char c) { return uchar(c) < 0x20 && c != '\t'; });
            return controls ? QByteArray() : value;
        }
    }
    return QByteArray();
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
