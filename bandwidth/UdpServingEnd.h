#ifndef UDPSERVINGEND_H
#define UDPSERVINGEND_H

#include "bandwidth/CommandChannel.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class ModuleLog;
class QTcpSocket;

// The serving end of a UDP bandwidth test, whichever way the data flows:
// takes over, one test at a time, a connection the TCP test service
// handed over, reads the client's commands on it, and ends the test when
// the client says stop, loses its connection or keeps it going past the
// time limit, or when the direction's side finds the client silent.
class UdpServingEnd : public QObject
{
    Q_OBJECT

public:
    // A served test ends this long after its start, whatever the client
    // sends: the client's own test takes 40 s.
    static constexpr int testLimitMs = 60000;

    // How a test ended: the client said stop, fell silent (no report, or
    // no data), lost its connection or kept the test going until
    // testLimitMs; or how a request was turned away: another test runs,
    // or it named no port to send to.
    enum class Ending { StoppedByPeer, PeerSilent, ConnectionLost, TimeLimit, Busy, InvalidPort };

signals:
    // Once per request from a known address, when its test has ended or
    // the request was turned away (duration and bytes 0). `dataBytes`: the
    // data the test moved, sent by a download's server, received by an
    // upload's.
    void testEnded(QString peer, UdpServingEnd::Ending ending, qint64 durationMs, qint64 dataBytes);

protected:
    // `request` names the request in log lines ("bandwidth", "upload");
    // `timeLimitText` is the line of a test ended at its limit.
    UdpServingEnd(const ModuleLog &log, const QString &request, const QString &timeLimitText);

    // A request on `connection` is taken when its peer has an address and
    // no other test runs; a refusal is logged (and told, when busy).
    bool admits(QTcpSocket *connection);
    // A thread is started only with descriptors to spare; logged when not.
    bool hasDescriptor();
    // Takes the connection over; the test's time runs from here.
    void takeOver(QTcpSocket *connection);
    // Releases the connection, stops the side and tells the ending.
    void endTest(Ending ending);

    // What the client sent on the connection.
    virtual void readCommands(QTcpSocket *connection) = 0;
    virtual void stopSide() = 0;
    // The data the test has moved so far; kept after stopSide().
    virtual qint64 dataBytes() const = 0;

    const ModuleLog &log;
    CommandChannel channel;

private slots:
    void readConnection();
    void connectionError(QAbstractSocket::SocketError error);
    void timeLimit();

private:
    const QString request;
    const QString timeLimitText;
    QString testedPeer;
    QElapsedTimer testClock;
    QTimer limitTimer;
};

#endif
