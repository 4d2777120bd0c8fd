#ifndef TCPSERVERS_H
#define TCPSERVERS_H

#include "ServiceLogs.h"
#include "bandwidth/BandwidthSender.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "common/ConnectionLimits.h"
#include "bandwidth/UdpUploadServer.h"
#include "common/LogThrottle.h"
#include "wire/ServiceProtocol.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QHostAddress;
class QTcpServer;
class QTcpSocket;

// The TCP test service every instance runs: greets each connection on the
// four test ports and serves one request per read, either a TCP bandwidth
// test (its BandwidthSender) or the hand-over of the connection to its UDP
// bandwidth server or its upload receiver; or answers a peer's question
// about this machine with the facts its owner gives (setFactsSource()). It
// holds at most maxConnectionsPerSource connections of one address and
// maxConnections in all, so that one host cannot take it from the others,
// and closes a connection that has asked for no test
// idleMs after its greeting or its last read.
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

    // What this machine tells a peer that asks for its facts: the answer's
    // payload, composed for the asking address. Without one the question
    // is an unknown command, as for older services.
    using FactsSource = std::function<QByteArray(const QHostAddress &asker)>;
    void setFactsSource(FactsSource source) { factsSource = std::move(source); }
    // Without the upload test the service answers its request as an older
    // one does: an unknown command, logged and not answered.
    void setUploadOffered(bool offered) { uploadOffered = offered; }

    // Pause before a server whose accept failed accepts again.
    static constexpr int acceptRetryMs = 1000;
    // A check holds five at once (four probes and a measurement).
    static constexpr int maxConnectionsPerSource = 32;
    static constexpr int maxConnections = 512;
    static constexpr int idleMs = 10000;

    // What one read from a client asks for; `request` holds its word and
    // argument as sent.
    enum class RequestKind { NoRequest, TcpBandwidthTest, UdpBandwidthTest, UdpUploadTest, PeerFacts, Unknown };
    static RequestKind requestKind(const QByteArray &read, ServiceProtocol::Request *request);

signals:
    void startSendingData(QString ip);
    void stopSendingData();
    // A connection from `peer` on test port `port` was greeted.
    void greeted(QString peer, int port);
    // A bandwidth test served to a peer ended, or its request was turned
    // away (see BandwidthSender and UdpBandwidthServer).
    void tcpBandwidthTestEnded(QString peer, BandwidthSender::Ending ending, qint64 bytesSent, qint64 durationMs);
    void udpBandwidthTestEnded(QString peer, UdpBandwidthServer::Ending ending, qint64 durationMs, qint64 bytesSent);
    // `peer` was told this machine's facts.
    void factsTold(QString peer);
    void udpUploadTestEnded(QString peer, UdpBandwidthServer::Ending ending, qint64 durationMs, qint64 bytesReceived);

private slots:
    void receiveConnection();
    void receiveClientReqst();

private:
    void handOverToUdpBandwidthServer(QTcpSocket *connection, int udpPort);
    void tellFacts(QTcpSocket *connection);
    void handOverToUdpUploadServer(QTcpSocket *connection);
    // A connection whose hand-over was refused: drained until it idles out.
    void drainRefused(QTcpSocket *connection);
    void armIdleClose(QTcpSocket *connection);
    static void stopIdleClose(QTcpSocket *connection);

    // Declared before the members that own connections, which report their
    // end here as they go.
    ConnectionLimits connectionLimits;
    bool uploadOffered = true;
    LogThrottle refusedLines;

    QList<QTcpServer *> servers;
    BandwidthSender bandwidthSender{ModuleLogs::tcpServers};
    UdpBandwidthServer udpBandwidthServer;
    UdpUploadServer udpUploadServer;
    FactsSource factsSource;

    // Lines a peer triggers at will.
    LogThrottle greetingLines;
    LogThrottle unknownCommandLines;
    LogThrottle handOverRefusedLines;
};

#endif
