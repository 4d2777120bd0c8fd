#include "MSearchSender.h"

#include "upnp/SsdpProtocol.h"
#include "UpnpLogs.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

MSearchSender::MSearchSender()
    : testMode(false)
    , remaining(0)
{
    searchTimer.setInterval(intervalMs);
    connect(&searchTimer, &QTimer::timeout, this, &MSearchSender::search);

    sockets = SsdpProtocol::openSenderSockets(firstLocalPort, [](QUdpSocket *socket, const QHostAddress &address) {
        ModuleLogs::mSearchSender.major(QStringLiteral("bind M-Search socket fail: %1 (%2)").arg(socket->errorString(), address.toString()));
        // Kept and used even then: its first send binds it to a port of the
        // system's choice.
        return true;
    });
    for (QUdpSocket *socket : std::as_const(sockets))
        connect(socket, &QUdpSocket::readyRead, this, &MSearchSender::recMSearchResult);
    // The subnets of the network the sockets live in.
    subnets.open();
}

MSearchSender::~MSearchSender()
{
    qDeleteAll(sockets);
}

void MSearchSender::startSearch(int times)
{
    found.clear();
    remaining = times;
    searchTimer.start();
}

void MSearchSender::startTestSearch(const QHostAddress &peer)
{
    testMode = true;
    testPeer = peer;
    othersAnswered.clear();
    remaining = testSearchRequests;
    search();
    searchTimer.start();
}

void MSearchSender::search()
{
    SsdpProtocol::multicast(sockets, SsdpProtocol::mSearchRequest());

    --remaining;
    if (remaining > 0)
        return;
    // Answers to the last request that arrive later are still read; they
    // only extend the found list.
    searchTimer.stop();
    if (testMode) {
        testMode = false;
        emit searchResult(false);
    } else {
        emit serverDetetect(found);
    }
}

void MSearchSender::recMSearchResult()
{
    auto *socket = qobject_cast<QUdpSocket *>(sender());
    if (!socket)
        return;
    // Every pending datagram is read, empty ones too: one left unread would
    // silence the socket's readyRead() for good.
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (isMatchingAnswer(datagram.data()) && subnets.contains(datagram.senderAddress()))
            acceptAnswer(datagram.senderAddress(), SsdpProtocol::searchableText(datagram.data()));
    }
}

bool MSearchSender::isMatchingAnswer(const QByteArray &datagram)
{
    const QByteArray text = SsdpProtocol::searchableText(datagram);
    return text.contains("HTTP/1.1 200 OK") && text.contains(SsdpProtocol::deviceTypeName);
}

void MSearchSender::acceptAnswer(const QHostAddress &peer, const QByteArray &answer)
{
    if (testMode && peer.isEqual(testPeer, QHostAddress::TolerantConversion)) {
        testMode = false;
        searchTimer.stop();
        emit searchResult(true);
    } else if (testMode && othersAnswered.size() < maxOthersTold && !othersAnswered.contains(peer)) {
        // Another instance on the network: it says nothing of the path to
        // the peer.
        othersAnswered.append(peer);
        emit otherAnswered(peer);
    }
    if (!found.contains(peer)) {
        ModuleLogs::mSearchSender.minor(QStringLiteral("receive M-Search reply from:") + peer.toString());
        if (found.size() >= maxFound)
            found.removeFirst();
        found.append(peer);
        emit instanceAnswered(peer, SsdpProtocol::headerValue(answer, "LOCATION"));
    }
}
