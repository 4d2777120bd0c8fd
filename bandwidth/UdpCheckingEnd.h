#ifndef UDPCHECKINGEND_H
#define UDPCHECKINGEND_H

#include "bandwidth/BandwidthFigures.h"
#include "bandwidth/CommandChannel.h"
#include "bandwidth/WorkingLoad.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

class ModuleLog;
class QTcpSocket;

// The checking end of a UDP bandwidth test, whichever way the data flows:
// connects to the peer's test service, reads its greeting and leaves the
// request to the direction; measures for the test's length, stops the
// peer and gives the outcome from the figures of its side. A test the
// connection's end cuts short gives its outcome from what was measured so
// far; one whose data or reports stopped coming fails.
//
// Once the rate has settled, the sender is held above it for a few seconds
// (WorkingLoad), which workingLoad() tells. A quick test ends as soon as
// that is over and its rate is steady (SteadyRate), after
// quickMinimumSeconds at the least; a full one, and a quick one whose rate
// never settled, at its length.
class UdpCheckingEnd : public QObject
{
    Q_OBJECT

public:
    // Ends a running test without an outcome.
    ~UdpCheckingEnd() override;

    // One test at a time: the next one only after its outcome; a test
    // still running ends without one.
    void startTest(const QHostAddress &peer, quint16 port);
    // Ends a running test at once without an outcome, the peer told to
    // stop when it was already measuring; nothing when none runs.
    void stopTest();

    // The length of a full measurement.
    static constexpr int fullSeconds = 40;
    // A shorter one, for tests of the program whose point is not the
    // figure.
    void setLengthSeconds(int seconds) { length = seconds; }
    int lengthSeconds() const { return length; }
    // The next tests end early once steady, or run their whole length.
    void setQuick(bool on) { quick = on; }
    bool isQuick() const { return quick; }
    static constexpr int quickMinimumSeconds = 8;
    // Most the command connection holds unread.
    static constexpr int readBlock = 65536;

    // What the last test measured, kept until the next test starts.
    const BandwidthFigures &figures() const { return lastFigures; }

signals:
    void testResult(double bitsPerSec);
    void testFailed();
    // The sender is held above the link's rate (true), or no longer.
    void workingLoad(bool held);
    // Once a second while measuring: the seconds measured so far of the
    // test's length, and the rate of the last of them.
    void ticked(int seconds, int lengthSeconds, double bitsPerSecond);

protected:
    // `testName` names the test in log lines; `stopCommand` stops the peer.
    UdpCheckingEnd(const ModuleLog &log, const QString &testName, const QByteArray &stopCommand);

    // Before the connection is opened: what must be ready when the peer is
    // asked.
    virtual void prepare() = 0;
    // The greeting came whole (`greeted`), or can no longer come.
    virtual void greetingRead(QTcpSocket *connection, bool greeted) = 0;
    // What the peer sends after its greeting; dropped unless the
    // direction reads it.
    virtual void readAnswers(QTcpSocket *connection);
    // Once a tick of the measurement, before its length is reached.
    virtual void measuringTick() {}
    // Stops the direction's side, keeping its counts for sideFigures().
    virtual void stopSide() = 0;
    virtual BandwidthFigures sideFigures(qint64 durationMs) const = 0;
    // How a test ends whose connection the peer ended while measuring;
    // EarlyEnd::None gives the outcome from what was measured so far.
    virtual BandwidthFigures::EarlyEnd connectionCutShort() const { return BandwidthFigures::EarlyEnd::None; }

    // The measurement's length counts from here; ticks start.
    void beginMeasuring();
    // Once the side has counted a tick (the last of `ticks`): the working
    // load's next step, and a quick test's end when it is due.
    void followLoad(const QList<BandwidthFigures::Tick> &ticks);
    // Holds the sender at a rate (bytes per second), or (0) hands it back
    // to its rate control.
    virtual void holdSender(int bytesPerSecond) = 0;
    // Stops the peer for `why` and ends the test failed.
    void endEarly(BandwidthFigures::EarlyEnd why, const QString &text);
    // Ends the test with the outcome its figures give.
    void conclude();
    // Ends a running test without an outcome.
    void tearDown();

    const ModuleLog &log;
    const QString testName;
    QHostAddress peer;
    CommandChannel channel;

private slots:
    void readConnection();
    void connectionError(QAbstractSocket::SocketError error);
    void tick();

private:
    // Stops the peer and ends the test at its length, or early.
    void finish();
    // Leaves the working load, telling so if the sender was held.
    void dropLoad();

    const QByteArray stopCommand;
    int length = fullSeconds;
    // What the peer sent before its greeting was decided.
    QByteArray greetingSoFar;
    bool greetingDecided = false;
    bool measuring = false;
    BandwidthFigures::EarlyEnd earlyEnd = BandwidthFigures::EarlyEnd::None;
    QElapsedTimer clock;
    QTimer tickTimer;
    BandwidthFigures lastFigures;
    WorkingLoad load;
    bool quick = false;
    bool steadyEndDue = false;
    bool endedSteady = false;
    // The last test held its sender above the link's rate.
    bool loadHeld = false;
};

#endif
