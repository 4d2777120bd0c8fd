#ifndef TCPSERVERS_H
#define TCPSERVERS_H

#include "bandwidth/BandwidthSender.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "common/LogThrottle.h"
#include "wire/ServiceProtocol.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// The TCP test service every instance runs: greets each connection on the
// four test ports and serves one request per read, either a TCP bandwidth
// test (its BandwidthSender) or the hand-over of the connection to its UDP
// bandwidth server.
class TcpServers : public QObject
{
    Q_OBJECT

public:
    TcpServers();
    ~TcpServers() override;

    // Listens on every test port; returns the ports that could not be
    // listened on.
    QList<int> startListen();
    void stopListen();

    // Pause before a server whose accept failed accepts again.
    static constexpr int acceptRetryMs = 1000;

    // What one read from a client asks for; `request` holds its word and
    // argument as sent.
    enum class RequestKind { NoRequest, TcpBandwidthTest, UdpBandwidthTest, Unknown };
    static RequestKind requestKind(const QByteArray &read, ServiceProtocol::Request *request);

signals:
    void startSendingData(QString ip);
    void stopSendingData();
    // A connection from `peer` on test port `port` was greeted.
    void greeted(QString peer, int port);
    // A bandwidth test served to a peer ended, or its request was turned
    // away (see BandwidthSender and UdpBandwidthServer).
    void tcpBandwidthTestEnded(QString peer, BandwidthSender::Ending ending, qint64 bytesSent, qint64 durationMs);
    void udpBandwidthTestEnded(QString peer, UdpBandwidthServer::Ending ending, qint64 durationMs);

private slots:
    void receiveConnection();
    void receiveClientReqst();

private:
    void handOverToUdpBandwidthServer(QTcpSocket *connection, int udpPort);

    QList<QTcpServer *> servers;
    BandwidthSender bandwidthSender;
    UdpBandwidthServer udpBandwidthServer;

    // Lines a peer triggers at will.
    LogThrottle greetingLines;
    LogThrottle unknownCommandLines;
    LogThrottle handOverRefusedLines;
};

#endif
