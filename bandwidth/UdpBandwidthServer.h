#ifndef UDPBANDWIDTHSERVER_H
#define UDPBANDWIDTHSERVER_H

#include "bandwidth/RateControl.h"
#include "common/LogThrottle.h"
#include "wire/ServiceProtocol.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;
class SendUdpThread;

// Serves one UDP bandwidth test at a time on a connection handed over by
// the TCP test service: streams datagrams to the client and adapts the rate
// to the client's once-a-second reports (RateControl) until it says stop, closes the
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

    // Only a rate report keeps a test going this long again.
    static constexpr int commandTimeoutMs = 10000;
    // A served test ends this long after its start, whatever the client
    // sends: the client's own test takes 40 s.
    static constexpr int testLimitMs = 60000;

    // What one command on the command connection says; `request` holds its
    // word and argument as sent.
    enum class CommandKind { Unparsable, Report, Stop, Unknown };
    struct Command {
        CommandKind kind;
        ServiceProtocol::Request request;
    };
    // Every command in one read, in order: whole messages (word, 0x00, four
    // argument bytes), then what is left as one command (a stop as clients
    // send it, without argument bytes). A client sends a report a second,
    // but a busy machine can read two seconds' commands at once.
    static QList<Command> commandsIn(QByteArray read);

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
    static CommandKind kindOf(const QByteArray &word);
    void applyReport(qint32 received);
    void stopTest(Ending ending);

    // Set while a test runs.
    QTcpSocket *commandConnection;
    SendUdpThread *sendThread;
    RateControl rateControl;
    QString testedPeer;
    QElapsedTimer testClock;
    QTimer commandTimer;
    QTimer limitTimer;
    LogThrottle unknownCommandLines;
    LogThrottle parseErrorLines;
};

#endif
