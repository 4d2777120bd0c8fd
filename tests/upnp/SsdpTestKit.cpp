#include "SsdpTestKit.h"

#include "upnp/MSearchSender.h"
#include "upnp/SsdpListenerThread.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>

namespace SsdpTestKit {

const QByteArray urn = "urn:dorsel-diagnosis-invalid:device:DorselReachability:1";
const QByteArray notify = "NOTIFY * HTTP/1.1\r\n"
                          "HOST: 239.255.255.250:1900\r\n"
                          "CACHE-CONTROL: max-age=30\r\n"
                          "LOCATION: http://localhost\r\n"
                          "NT: urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
                          "NTS: ssdp:alive\r\n"
                          "\r\n";
const QByteArray okResponse = "HTTP/1.1 200 OK\r\n"
                              "CACHE-CONTROL: max-age=30\r\n"
                              "LOCATION:http://localhost\r\n"
                              "ST: urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
                              "\r\n";
const QByteArray mSearch = "M-SEARCH * HTTP/1.1\r\n"
                           "Host: 239.255.255.250:1900\r\n"
                           "ST: urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
                           "Man: \"ssdp:discover\"\r\n"
                           "MX: 3\r\n"
                           "\r\n";
const QHostAddress group(QStringLiteral("239.255.255.250"));

SsdpDevice standardDevice()
{
    SsdpDevice device;
    device.uuid = "uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5";
    device.server = "Linux/6.1.0 UPnP/1.1 DorselDiagnosisTool/2.3.0";
    device.version = "2.3.0";
    device.hostName = QStringLiteral("peer-host");
    device.descriptionPort = 8559;
    device.bootId = 7;
    return device;
}

const QByteArray standardOkResponse =
    "HTTP/1.1 200 OK\r\n"
    "CACHE-CONTROL: max-age=30\r\n"
    "LOCATION:http://192.0.2.2:8559/description.xml\r\n"
    "ST: urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
    "EXT:\r\n"
    "SERVER: Linux/6.1.0 UPnP/1.1 DorselDiagnosisTool/2.3.0\r\n"
    "USN: uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5::urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
    "BOOTID.UPNP.ORG: 7\r\n"
    "CONFIGID.UPNP.ORG: 1\r\n"
    "\r\n";
const QByteArray standardNotify =
    "NOTIFY * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "CACHE-CONTROL: max-age=30\r\n"
    "LOCATION: http://192.0.2.2:8559/description.xml\r\n"
    "NT: urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
    "NTS: ssdp:alive\r\n"
    "SERVER: Linux/6.1.0 UPnP/1.1 DorselDiagnosisTool/2.3.0\r\n"
    "USN: uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5::urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
    "BOOTID.UPNP.ORG: 7\r\n"
    "CONFIGID.UPNP.ORG: 1\r\n"
    "\r\n";
const QString listenerModule = QStringLiteral("SsdpListenerThread");
const QString searchModule = QStringLiteral("MSearchSender");

qint64 nowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

int interfaceIndexOf(const QHostAddress &address)
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip() == address)
                return iface.index();
        }
    }
    return 0;
}

int interfaceIndexOf(const QString &name)
{
    return QNetworkInterface::interfaceIndexFromName(name);
}

DatagramRecorder::DatagramRecorder()
{
    connect(&socket, &QUdpSocket::readyRead, this, &DatagramRecorder::readAll);
}

bool DatagramRecorder::listenOnGroup(const QList<QHostAddress> &addresses)
{
    if (!socket.bind(QHostAddress::AnyIPv4, ssdpPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return false;
    for (const QHostAddress &address : addresses) {
        const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(interfaceIndexOf(address));
        if (!socket.joinMulticastGroup(group, iface))
            return false;
    }
    return true;
}

bool DatagramRecorder::listenOn(const QHostAddress &address, quint16 port)
{
    return socket.bind(address, port);
}

bool DatagramRecorder::listenOnGroup(NetLab &lab, int host)
{
    NetLab::Scope inside(lab, host);
    return listenOnGroup({QHostAddress(lab.address(host))});
}

bool DatagramRecorder::listenOn(NetLab &lab, int host, quint16 port)
{
    NetLab::Scope inside(lab, host);
    return listenOn(QHostAddress(lab.address(host)), port);
}

qint64 DatagramRecorder::send(const QByteArray &data, const QHostAddress &to, quint16 port)
{
    return socket.writeDatagram(data, to, port);
}

QList<Received> DatagramRecorder::received(const QByteArray &prefix, const QHostAddress &sender) const
{
    QList<Received> selected;
    for (const Received &datagram : datagrams) {
        if (datagram.data.startsWith(prefix) && (sender.isNull() || datagram.sender == sender))
            selected.append(datagram);
    }
    return selected;
}

void DatagramRecorder::readAll()
{
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        datagrams.append({datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()),
                          int(datagram.interfaceIndex()), nowMs()});
    }
}

void ResultRecorder::record(bool result)
{
    results.append(result);
    atMs.append(nowMs());
}

UpnpInstance::UpnpInstance(NetLab &lab, int host, const SsdpDevice &device)
{
    NetLab::Scope inside(lab, host);
    listener = new SsdpListenerThread(device);
    listener->start();
    search = new MSearchSender;
    QObject::connect(listener, &SsdpListenerThread::ssdpRecieveResult, &notifyResults, &ResultRecorder::record,
                     Qt::QueuedConnection);
    QObject::connect(search, &MSearchSender::searchResult, &searchResults, &ResultRecorder::record);
}

UpnpInstance::~UpnpInstance()
{
    listener->stopListen();
    delete listener;
    delete search;
}

}
