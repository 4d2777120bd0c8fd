#ifndef UDPUPLOADTESTER_H
#define UDPUPLOADTESTER_H

#include "bandwidth/BandwidthFigures.h"
#include "bandwidth/RateControl.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

class QTcpSocket;
class SendUdpThread;

// Measures how fast this machine sends UDP data to a peer that offers the
// upload test: asks for it on the peer's test service, sends datagrams to
// the port the peer names with the rate control the peer's own sender
// uses, steered by the peer's once-a-second reports of what arrived, and
// after the same 40 seconds as a download gives the settled rate. A peer
// that does not answer the request within answerMs does not offer it.
class UdpUploadTester : public QObject
{
    Q_OBJECT

public:
    UdpUploadTester();
    ~UdpUploadTester() override;

    // One test at a time: the next one only after an outcome.
    void startTest(const QHostAddress &peer, quint16 port);

    // From the request to the peer's answer at most; a peer that does not
    // know the request logs it and answers nothing.
    static constexpr int answerMs = 2000;
    // Before the request: the connection and the greeting.
    static constexpr int greetingMs = 6000;
    // No report for this long ends the test, failed.
    static constexpr int reportStallMs = 5000;
    // Most the command connection holds unread.
    static constexpr int maxReadBytes = 4096;
    // A shorter test than a download's, for tests of the program whose
    // point is not the figure.
    void setLengthMs(int ms) { lengthMs = ms; }

    // What the last test measured, kept until the next test starts. The
    // datagram counts come from the peer's reported bytes.
    const BandwidthFigures &figures() const { return lastFigures; }

signals:
    void testResult(double bitsPerSec);
    void testFailed();
    void notOffered();

private slots:
    void readPeer();
    void connectionError(QAbstractSocket::SocketError error);
    void answerTimeout();
    void checkProgress();

private:
    enum class State { Idle, Greeting, Asked, Sending };
    void ask();
    void startSending(quint16 udpPort);
    void takeReport(qint32 bytes);
    void finish();
    void fail(const QString &why);
    void tearDown();

    State state = State::Idle;
    int lengthMs;
    QHostAddress peer;
    QTcpSocket *commandConnection = nullptr;
    SendUdpThread *sendThread = nullptr;
    RateControl rateControl;
    QByteArray received;
    QTimer answerTimer;
    QTimer progressTimer;
    QElapsedTimer testClock;
    QElapsedTimer sinceReport;
    qint64 sentAtReport = 0;
    QList<double> samples;
    QList<BandwidthFigures::Tick> ticks;
    qint64 total = 0;
    // As the peer last reported it; -1 while unknown.
    qint64 jitterUs = -1;
    BandwidthFigures lastFigures;
};

#endif
