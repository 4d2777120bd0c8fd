#include "UdpServers.h"

#include "ReachLogs.h"
#include "wire/EchoProbe.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
const QString echoLineText = QStringLiteral("receive data and send data to:");

// Sends `data` to `to`:`port` from the own address `from`. Qt's own reply
// (QNetworkDatagram::makeReply) names the source where Linux does not read
// it and so leaves the choice to the system, which takes the link's first
// address.
bool sendFrom(qintptr socket, const QByteArray &data, const QHostAddress &to, quint16 port, const QHostAddress &from)
{
    bool isIpv4 = false;
    const quint32 source = from.toIPv4Address(&isIpv4);
    if (!isIpv4 || to.protocol() != QAbstractSocket::IPv4Protocol)
        return false;

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(to.toIPv4Address());
    iovec payload{const_cast<char *>(data.constData()), size_t(data.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &target;
    message.msg_namelen = sizeof target;
    message.msg_iov = &payload;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(source);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    return ::sendmsg(int(socket), &message, MSG_DONTWAIT) == data.size();
}
}

const QByteArray UdpServers::echoDatagram = QByteArrayLiteral("123");

UdpServers::UdpServers(QObject *parent)
    : QObject(parent)
    , socket(new QUdpSocket)
    , gate(answerLimits)
    , echoLines(ModuleLogs::udpServers, echoLineText)
{
    connect(socket, &QUdpSocket::readyRead, this, &UdpServers::readNewConnection);
}

UdpServers::~UdpServers()
{
    socket->deleteLater();
}

bool UdpServers::startListen()
{
    // The addresses the gate knows are those of the socket's network.
    gate.open();
    return socket->bind(QHostAddress::AnyIPv4, echoPort);
}

void UdpServers::stopListen()
{
    socket->close();
}

// Probes come from ephemeral ports. A datagram from another echo service
// (this one's port on another machine, or a well-known service port such as
// echo or chargen) would be answered by that service again, and the two
// would bounce datagrams forever; such datagrams are dropped unanswered.
bool UdpServers::mightEchoBack(quint16 senderPort)
{
    return senderPort == echoPort || senderPort < firstUnprivilegedPort;
}

QByteArray UdpServers::answerTo(const QByteArray &datagram)
{
    EchoProbe::Probe probe;
    return EchoProbe::readProbe(datagram, &probe) ? EchoProbe::encodeAnswer(probe) : echoDatagram;
}

// A bounded batch per turn of the event loop: under a flood the rest of the
// program (greetings, timers, a quit request) still gets its turns, and the
// socket, still readable, brings the rest at the next turn.
//
// Every call reads at least once, even when nothing is left: Qt re-arms the
// read notifier of an unbuffered socket only when it is read, and a
// notification that finds the queue already drained, left unread, would
// silence the socket for good.
//
// The reply leaves from the address the datagram was sent to (the socket
// reports it with each datagram): the system would pick the link's first
// address, and a prober that accepts only the address it probed would take
// that for no answer. A datagram sent to a group or broadcast address is
// answered from the address the system picks.
void UdpServers::readNewConnection()
{
    for (int i = 0; i < maxDatagramsPerTurn; ++i) {
        // Read whole, so that a round-trip probe can be told; anything else
        // gets the plain answer whatever it holds.
        const QNetworkDatagram datagram = socket->receiveDatagram(maxReadSize);
        if (!datagram.isValid())
            return;
        if (mightEchoBack(quint16(datagram.senderPort())))
            continue;
        const QHostAddress sender = datagram.senderAddress();
        if (!gate.admits(sender))
            continue;
        const quint16 senderPort = quint16(datagram.senderPort());
        const QString peer = sender.toString();
        echoLines.major(echoLineText + peer);
        const QByteArray reply = answerTo(datagram.data());
        if (!sendFrom(socket->socketDescriptor(), reply, sender, senderPort, datagram.destinationAddress()))
            socket->writeDatagram(reply, sender, senderPort);
        emit probeAnswered(peer);
    }
}
