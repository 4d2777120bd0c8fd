#ifndef BANDWIDTHSENDER_H
#define BANDWIDTHSENDER_H

#include "common/LogThrottle.h"
#include "common/ModuleLog.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTcpSocket;

// Serves "Request Bandwidth Test" on a connection of the TCP test service:
// keeps one block in the connection's write buffer at a time, writes the
// next one when the previous has been handed to the network, and closes the
// exchange with a completion record. One test at a time.
class BandwidthSender : public QObject
{
    Q_OBJECT

public:
    // Each accepted request is logged under `requestLog`: the service that
    // hands the requests over tells of them in its own log.
    explicit BandwidthSender(const ModuleLog &requestLog);

    // Starts sending `requested` bytes (see servedRequestSize) on
    // `connection`, which stays the service's; a request that arrives while
    // another client's test runs is suspended (logged, nothing sent).
    void start(QTcpSocket *connection, qint32 requested);

    static constexpr int blockSize = 65536;
    // 32,767 blocks: the largest request whose byte count fits in 32 bits.
    static constexpr qint32 maxRequestSize = 2147418112;

    // The byte count a request is served with: larger requests are clamped
    // to maxRequestSize, and any request of 0 or less gets the one block
    // that 0 gets.
    static qint32 servedRequestSize(qint32 requested);

    // A test whose client takes nothing for this long ends, so that one
    // client that stopped reading cannot keep the sender busy.
    static constexpr int stallMs = 10000;

    // How a request ended: all bytes sent, the client stopped reading, the
    // connection went, or it came while another client's test ran.
    enum class Ending { Completed, Stalled, ConnectionLost, Busy };

signals:
    void startSendingData(QString ip);
    void stopSendingData();
    // Once per request, when it has ended: the bytes written so far and
    // the time since the test began (both 0 for a request turned away).
    void testEnded(QString peer, BandwidthSender::Ending ending, qint64 bytesSent, qint64 durationMs);

private slots:
    void byteSend(qint64 bytes);
    void sendBandwidthSocketError(QAbstractSocket::SocketError error);
    void bandwidthSocketClosed();

private:
    bool writeBlock(QTcpSocket *connection);
    bool isOtherThanTested(QTcpSocket *connection) const;
    void endTest(Ending ending);
    void stalled();

    const ModuleLog &requestLog;
    QByteArray block;
    qint32 bytesToSend;
    qint32 bytesSent;
    qint32 bytesInFlight;
    bool sending;
    QPointer<QTcpSocket> testedConnection;
    QString testedPeer;
    QElapsedTimer testClock;
    QTimer stallTimer;
    LogThrottle suspendedLines;
};

#endif
