#ifndef BANDWIDTHUDPTESTER_H
#define BANDWIDTHUDPTESTER_H

#include "bandwidth/BandwidthFigures.h"
#include "bandwidth/ReceiveThread.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class QHostAddress;
class QTcpSocket;

// Measures how fast this machine receives UDP data from a peer's test
// service: asks the peer to stream datagrams, reports what arrived once a
// second so the peer can adapt its rate, and after 40 seconds gives the rate
// the samples settled at (SettledRate).
class BandwidthUdpTester : public QObject
{
    Q_OBJECT

public:
    BandwidthUdpTester();
    // Ends a running test without a result.
    ~BandwidthUdpTester() override;

    // One test at a time: the next one only after testResult or testFailed.
    void startTest(const QHostAddress &peer, quint16 port);

    static constexpr int tickMs = 1000;
    // The test ends at the first tick after this.
    static constexpr int testMs = 39999;
    // A shorter test, for tests of the program whose point is not the figure.
    void setLengthMs(int ms) { lengthMs = ms; }
    int length() const { return lengthMs; }
    // Less than this received in a whole test is a failed test.
    static constexpr qint64 minimumBytes = 131072;
    // No data datagram this long after the start ends the test, failed:
    // the data is blocked on its way.
    static constexpr int firstDataMs = 6000;
    // Data that stops for this long ends the test, failed: the peer stopped
    // sending. Even the lowest rate sends a burst twice a second.
    static constexpr int stallMs = 5000;
    // Most the command connection holds unread.
    static constexpr int discardBlock = 65536;

    // The three means of a test and the one given as its result; samples
    // are in KiB per second, in tick order.
    static BandwidthFigures::Means means(const QList<double> &samples, qint64 totalBytes, qint64 elapsedMs);

    // What the last test measured, kept until the next test starts.
    const BandwidthFigures &figures() const { return lastFigures; }

signals:
    void testResult(double bitsPerSec);
    void testFailed();

private slots:
    void cmdConnectSuccess();
    void socketError(QAbstractSocket::SocketError err);
    void recDataSize(qint64 bytes);
    void timeOut();

private:
    void stopTest();
    // Stops the peer and ends the test failed, for `why`.
    void endEarly(BandwidthFigures::EarlyEnd why);
    void sendStartRequest(QTcpSocket *connection, bool greeted);
    // Sends the stop command, when connected.
    void stopPeer();
    // Releases the thread and the connection and stops the timer.
    void tearDown();
    void sendRateReport(qint64 delta);
    void countTick(qint64 intervalMs);
    void keepFigures(qint64 elapsedMs);

    QTcpSocket *commandConnection;
    ReceiveThread *receiveThread;
    qint64 total;
    qint64 reported;
    // What the peer sent before its greeting was decided; the request goes
    // out once, and whatever comes after it is dropped unread.
    QByteArray greetingSoFar;
    bool requested;
    qint64 lastDataMs;  // since the start; -1 before the first data
    BandwidthFigures::EarlyEnd earlyEnd;
    int lengthMs = testMs;
    QElapsedTimer startTime;
    QElapsedTimer tickTime;
    QList<double> samples;
    QList<BandwidthFigures::Tick> ticks;
    ReceiveThread::Progress tickedCounts;
    QTimer tickTimer;
    BandwidthFigures lastFigures;
};

#endif
