#ifndef MSEARCHSENDER_H
#define MSEARCHSENDER_H

#include "common/LocalSubnets.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

class QUdpSocket;

// Multicasts M-SEARCH requests for our device type from every own IPv4
// address and collects the peers that answer with a 200 OK.
// A test search (startTestSearch) ends with exactly one searchResult(),
// true only for an answer from the peer it searches for; every other
// instance that answers meanwhile is told once by otherAnswered(), up to
// maxOthersTold of them. A background search (startSearch) ends with
// serverDetetect() and the peers found so far, the latest maxFound.
// Only answers from a directly connected subnet count: a search goes no
// further than this machine's links, so an answer from elsewhere is forged.
class MSearchSender : public QObject
{
    Q_OBJECT

public:
    MSearchSender();
    ~MSearchSender() override;

    void startSearch(int times);
    void startTestSearch(const QHostAddress &peer);
    bool isTestSearching() const { return testMode; }

    static constexpr int testSearchRequests = 30;
    static constexpr int maxFound = 64;
    static constexpr int maxOthersTold = 16;
    static constexpr int intervalMs = 1000;
    static constexpr quint16 firstLocalPort = 21000;

    // A 200 OK naming our device type.
    static bool isMatchingAnswer(const QByteArray &datagram);

signals:
    void searchResult(bool success);
    void serverDetetect(QList<QHostAddress> addr);
    void otherAnswered(QHostAddress address);
    // The first matching answer of each instance in a search, with the
    // LOCATION it names (empty when none).
    void instanceAnswered(QHostAddress address, QByteArray location);

private slots:
    void search();
    void recMSearchResult();

private:
    void acceptAnswer(const QHostAddress &peer, const QByteArray &answer);

    LocalSubnets subnets;
    bool testMode;
    QHostAddress testPeer;
    QList<QHostAddress> othersAnswered;
    QList<QUdpSocket *> sockets;
    QList<QHostAddress> found;
    QTimer searchTimer;
    int remaining;
};

#endif
