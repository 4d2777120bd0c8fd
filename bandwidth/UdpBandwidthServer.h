#ifndef UDPBANDWIDTHSERVER_H
#define UDPBANDWIDTHSERVER_H

#include "common/LogThrottle.h"
#include "wire/ServiceProtocol.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;
class SendUdpThread;

// Serves one UDP bandwidth test at a time on a connection handed over by
// the TCP test service: streams datagrams to the client and adapts the rate
// to the client's once-a-second reports until it says stop, closes the
// connection or falls silent.
class UdpBandwidthServer : public QObject
{
    Q_OBJECT

public:
    UdpBandwidthServer();
    // Stops a running sender thread; the connection goes with this object.
    ~UdpBandwidthServer() override;

    // Takes the connection over and starts sending to its peer at udpPort;
    // false when refused (nothing taken over).
    bool startTest(QTcpSocket *connection, int udpPort);

    static constexpr int initialRate = 262144;  // bytes per second
    static constexpr int minimumRate = 32768;
    // Only a rate report keeps a test going this long again.
    static constexpr int commandTimeoutMs = 10000;
    // A served test ends this long after its start, whatever the client
    // sends: the client's own test takes 40 s.
    static constexpr int testLimitMs = 60000;

    // A test starts by doubling the rate on every report that shows the
    // client kept up, so that a fast link is reached in a few seconds; the
    // first report that falls short ends that, and from then on the rate
    // moves in the small steps that hold it near what the link carries.
    enum class Phase { Start, Steps };
    // In the start phase a report of at least this share of the rate
    // doubles it.
    static constexpr int startKeptUpPercent = 90;

    struct RateChange {
        int rate;
        const char *note;  // the log text naming the step taken
        Phase phase;       // the phase the next report is taken in
    };
    // The next target rate after a report of `received` bytes at `rate`.
    static RateChange rateChange(int rate, qint32 received, Phase phase = Phase::Steps);

    // What one read on the command connection says; `command` holds its
    // word and argument as sent.
    enum class CommandKind { Unparsable, Report, Stop, Unknown };
    static CommandKind commandKind(const QByteArray &read, ServiceProtocol::Request *command);

    // How a test ended: the client said stop, sent no report for
    // commandTimeoutMs, lost its connection or kept the test going until
    // testLimitMs; or how a request was turned away: another test runs, or
    // it named no port to send to.
    enum class Ending { StoppedByPeer, PeerSilent, ConnectionLost, TimeLimit, Busy, InvalidPort };

signals:
    void eStopTest();
    // Once per request from a known address, when its test has ended or
    // the request was turned away (duration 0).
    void testEnded(QString peer, UdpBandwidthServer::Ending ending, qint64 durationMs);

private slots:
    void receiveCmd();
    void receiveCmdTimeout();
    void testTimeLimit();
    void cmdSocketError(QAbstractSocket::SocketError error);

private:
    void applyReport(qint32 received);
    void stopTest(Ending ending);

    // Set while a test runs.
    QTcpSocket *commandConnection;
    SendUdpThread *sendThread;
    int rate;
    Phase phase;
    QString testedPeer;
    QElapsedTimer testClock;
    QTimer commandTimer;
    QTimer limitTimer;
    LogThrottle unknownCommandLines;
    LogThrottle parseErrorLines;
};

#endif
