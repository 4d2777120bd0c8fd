#ifndef ECHOPEERS_H
#define ECHOPEERS_H

#include "harness/NetLab.h"
#include "reach/UdpServers.h"

#include <QList>
#include <QNetworkDatagram>
#include <QUdpSocket>

// Starts the echo service inside host `host`.
inline bool startEchoService(NetLab &lab, int host, UdpServers &service)
{
    NetLab::Scope in(lab, host);
    return service.startListen();
}

// Holds a host's echo port without answering and keeps every probe that
// arrives, so that a test decides what, when and from where to answer.
class ProbeRecorder
{
public:
    bool bind(NetLab &lab, int host)
    {
        NetLab::Scope in(lab, host);
        return socket.bind(QHostAddress::AnyIPv4, UdpServers::echoPort);
    }

    // Every probe received so far, oldest first.
    QList<QNetworkDatagram> probes()
    {
        while (socket.hasPendingDatagrams())
            received.append(socket.receiveDatagram());
        return received;
    }

    // Answers a probe from the echo port, as the echo service would.
    bool reply(const QNetworkDatagram &probe)
    {
        return socket.writeDatagram(UdpServers::echoDatagram, probe.senderAddress(), quint16(probe.senderPort()))
            == UdpServers::echoDatagram.size();
    }

    QUdpSocket socket;

private:
    QList<QNetworkDatagram> received;
};

#endif
