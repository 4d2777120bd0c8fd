#ifndef TCPSERVERS_H
#define TCPSERVERS_H

#include "bandwidth/UdpBandwidthServer.h"
#include "common/LogThrottle.h"
#include "reach/ServiceProtocol.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTcpServer;
class QTcpSocket;

// The TCP test service every instance runs: greets each connection on the
// four test ports and serves one request per read, either a TCP bandwidth
// test (the sender's slots live in bandwidth/BandwidthSender.cpp) or the
// hand-over of the connection to the UDP bandwidth server.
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

    static constexpr int blockSize = 65536;
    // 32,767 blocks: the largest request whose byte count fits in 32 bits.
    static constexpr qint32 maxRequestSize = 2147418112;

    // The byte count a TCP bandwidth request is served with: larger requests
    // are clamped to maxRequestSize, and any request of 0 or less gets the
    // one block that 0 gets.
    static qint32 servedRequestSize(qint32 requested);

    // What one read from a client asks for; `request` holds its word and
    // argument as sent.
    enum class RequestKind { NoRequest, TcpBandwidthTest, UdpBandwidthTest, Unknown };
    static RequestKind requestKind(const QByteArray &read, ServiceProtocol::Request *request);

    // A TCP bandwidth test whose client takes nothing for this long ends,
    // so that one client that stopped reading cannot keep the sender busy.
    static constexpr int bandwidthStallMs = 10000;

signals:
    void startSendingData(QString ip);
    void stopSendingData();

private slots:
    void receiveConnection();
    void receiveClientReqst();
    void byteSend(qint64 bytes);
    void sendBandwidthSocketError(QAbstractSocket::SocketError error);
    void bandwidthSocketClosed();
    void emitStopSendingData();

private:
    void handOverToUdpBandwidthServer(QTcpSocket *connection, int udpPort);
    void startBandwidthTest(QTcpSocket *connection, qint32 requested);
    bool writeBlock(QTcpSocket *connection);
    bool isOtherThanTested(QTcpSocket *connection) const;
    void endBandwidthTest();
    void bandwidthStalled();

    QList<QTcpServer *> servers;
    UdpBandwidthServer udpBandwidthServer;

    // TCP bandwidth sender state: one test at a time.
    QByteArray bandwidthBlock;
    qint32 bytesToSend;
    qint32 bytesSent;
    qint32 bytesInFlight;
    bool sending;
    QPointer<QTcpSocket> bandwidthConnection;
    QTimer bandwidthStallTimer;

    // Lines a peer triggers at will.
    LogThrottle greetingLines;
    LogThrottle unknownCommandLines;
    LogThrottle handOverRefusedLines;
    LogThrottle suspendedLines;
};

#endif
