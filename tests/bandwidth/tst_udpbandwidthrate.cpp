#include "bandwidth/SendUdpThread.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "harness/LogCapture.h"

#include <QTest>

#include <limits>

// Rate control, the bursts that carry a rate and their size, without sockets.
class TestUdpBandwidthRate : public QObject
{
    Q_OBJECT

private slots:
    void rateChange_data();
    void rateChange();
    void startPhase_data();
    void startPhase();
    void pacing_data();
    void pacing();
    void datagramSize_data();
    void datagramSize();
    void heldRate_data();
    void heldRate();
};

void TestUdpBandwidthRate::rateChange_data()
{
    using Phase = RateControl::Phase;
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint32>("received");
    QTest::addColumn<int>("expectedRate");
    QTest::addColumn<QString>("note");
    QTest::addColumn<Phase>("nextPhase");
    // In steps, at 262144 the lines are 235929 (90 %), 131072 (50 %) and
    // 183500 (70 %).
    QTest::newRow("above 90 %") << Phase::Steps << 262144 << 240000 << 314572 << "speed *1.2" << Phase::Steps;
    QTest::newRow("exactly 90 %") << Phase::Steps << 262144 << 235929 << 262144 << "speed no change" << Phase::Steps;
    QTest::newRow("between 70 and 90 %") << Phase::Steps << 262144 << 200000 << 262144 << "speed no change" << Phase::Steps;
    QTest::newRow("between 50 and 70 %") << Phase::Steps << 262144 << 150000 << 183500 << "speed *0.7" << Phase::Steps;
    QTest::newRow("below 50 %") << Phase::Steps << 262144 << 100000 << 131072 << "speed *0.5" << Phase::Steps;
    QTest::newRow("floor after halving") << Phase::Steps << 40000 << 0 << 32768 << "speed *0.5" << Phase::Steps;
    QTest::newRow("at the floor") << Phase::Steps << 32768 << 0 << 32768 << "speed *0.5" << Phase::Steps;
    QTest::newRow("negative report") << Phase::Steps << 262144 << -1 << 131072 << "speed *0.5" << Phase::Steps;
    QTest::newRow("raise stops at int max") << Phase::Steps << 2000000000 << std::numeric_limits<qint32>::max()
                                            << std::numeric_limits<int>::max() << "speed *1.2" << Phase::Steps;

    // Start phase: at 262144, 90 % is 235929.6 bytes.
    QTest::newRow("start: all received") << Phase::Start << 262144 << 262144 << 524288 << "speed *2" << Phase::Start;
    QTest::newRow("start: more than sent") << Phase::Start << 262144 << 300000 << 524288 << "speed *2" << Phase::Start;
    QTest::newRow("start: 90 % and a little") << Phase::Start << 262144 << 235930 << 524288 << "speed *2" << Phase::Start;
    QTest::newRow("start: exactly 90 %") << Phase::Start << 100000 << 90000 << 200000 << "speed *2" << Phase::Start;
    QTest::newRow("start: a byte under 90 %") << Phase::Start << 100000 << 89999 << 100000 << "speed no change"
                                              << Phase::Steps;
    QTest::newRow("start: just under 90 %") << Phase::Start << 262144 << 235929 << 262144 << "speed no change"
                                            << Phase::Steps;
    QTest::newRow("start: shortfall to 70 %") << Phase::Start << 8388608 << 5000000 << 5872025 << "speed *0.7"
                                              << Phase::Steps;
    QTest::newRow("start: shortfall under half") << Phase::Start << 8388608 << 4000000 << 4194304 << "speed *0.5"
                                                 << Phase::Steps;
    QTest::newRow("start: nothing received") << Phase::Start << 262144 << 0 << 131072 << "speed *0.5" << Phase::Steps;
    QTest::newRow("start: doubling stops at int max") << Phase::Start << 2000000000
                                                      << std::numeric_limits<qint32>::max()
                                                      << std::numeric_limits<int>::max() << "speed *2" << Phase::Start;
}

void TestUdpBandwidthRate::rateChange()
{
    using Phase = RateControl::Phase;
    QFETCH(Phase, phase);
    QFETCH(int, rate);
    QFETCH(qint32, received);
    QFETCH(int, expectedRate);
    QFETCH(QString, note);
    QFETCH(Phase, nextPhase);
    const RateControl::RateChange change = RateControl::rateChange(rate, received, phase);
    QCOMPARE(change.rate, expectedRate);
    QCOMPARE(QString::fromLatin1(change.note), note);
    QCOMPARE(change.phase, nextPhase);
}

void TestUdpBandwidthRate::startPhase_data()
{
    QTest::addColumn<QList<qint32>>("reports");
    QTest::addColumn<QList<int>>("rates");
    // A client that receives everything up to 1,000,000 bytes a second and
    // nothing beyond: three doublings, the shortfall halves, then the steps
    // raise once and hold.
    QTest::newRow("link of 1000000 B/s") << QList<qint32>{262144, 524288, 1000000, 1000000, 1000000, 1000000}
                                         << QList<int>{524288, 1048576, 2097152, 1048576, 1258291, 1258291};
    // Once in steps, a report that would have doubled raises by a fifth.
    QTest::newRow("steps after the shortfall") << QList<qint32>{262144, 300000, 524288}
                                               << QList<int>{524288, 367001, 440401};
}

// The phase carried from report to report, as the server does.
void TestUdpBandwidthRate::startPhase()
{
    QFETCH(QList<qint32>, reports);
    QFETCH(QList<int>, rates);
    RateControl::Phase phase = RateControl::Phase::Start;
    int rate = 262144;
    QList<int> seen;
    for (qint32 received : reports) {
        const RateControl::RateChange change = RateControl::rateChange(rate, received, phase);
        rate = change.rate;
        phase = change.phase;
        seen << rate;
    }
    QCOMPARE(seen, rates);
}

void TestUdpBandwidthRate::pacing_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("datagramSize");
    QTest::addColumn<int>("datagrams");
    QTest::addColumn<QString>("logged");  // milliseconds from burst to burst
    // Ten datagrams of 1472 bytes a burst: 14,720 bytes.
    QTest::newRow("initial rate") << 262144 << 1472 << 10 << "current mill:56.1523";
    QTest::newRow("raised once") << 314572 << 1472 << 10 << "current mill:46.7937";
    QTest::newRow("floor") << 32768 << 1472 << 10 << "current mill:449.219";
    QTest::newRow("route MTU 1400") << 262144 << 1372 << 10 << "current mill:52.3376";
    QTest::newRow("bursts 1 ms apart") << 14720000 << 1472 << 10 << "current mill:1";
    QTest::newRow("just faster: longer bursts") << 14720001 << 1472 << 11 << "current mill:1.1";
    QTest::newRow("far above") << 200000000 << 1472 << 136 << "current mill:1.00096";
    QTest::newRow("int max") << std::numeric_limits<int>::max() << 1472 << 1459 << "current mill:1.00008";
    QTest::newRow("below one burst a second") << 10000 << 1472 << 10 << "current mill:1472";
}

void TestUdpBandwidthRate::pacing()
{
    QFETCH(int, rate);
    QFETCH(int, datagramSize);
    QFETCH(int, datagrams);
    QFETCH(QString, logged);
    const SendUdpThread::Pacing pacing = SendUdpThread::pacingFor(rate, datagramSize);
    QCOMPARE(pacing.datagrams, datagrams);
    QVERIFY(pacing.intervalMs >= 1);
    // Whatever the burst, the bytes sent per second are the target rate.
    QVERIFY(qAbs(1000.0 * datagrams * datagramSize / pacing.intervalMs - rate) < 0.01);

    if (datagramSize != 1472) // the largest datagram, the one the thread sends
        return;
    LogCapture capture;
    SendUdpThread thread;
    thread.setSpeed(rate);
    QVERIFY(capture.contains(QStringLiteral("UdpBandwidthServer"), 6, logged));
}

void TestUdpBandwidthRate::datagramSize_data()
{
    QTest::addColumn<int>("pathMtu");
    QTest::addColumn<int>("datagramSize");
    QTest::newRow("unknown") << 0 << 1472;
    QTest::newRow("Ethernet, Wi-Fi") << 1500 << 1472;
    QTest::newRow("tunnel") << 1400 << 1372;
    QTest::newRow("jumbo frames") << 9000 << 1472;
    QTest::newRow("IPv4 minimum") << 68 << 40;
    QTest::newRow("nonsense") << 20 << 5;
}

void TestUdpBandwidthRate::datagramSize()
{
    QFETCH(int, pathMtu);
    QFETCH(int, datagramSize);
    QCOMPARE(SendUdpThread::datagramSizeFor(pathMtu), datagramSize);
}

// A hold a checker asks for keeps at most twice the rate the reports set:
// no request makes the sender flood a link it measured far slower.
void TestUdpBandwidthRate::heldRate_data()
{
    QTest::addColumn<qint64>("asked");
    QTest::addColumn<int>("controlled");
    QTest::addColumn<int>("held");
    QTest::newRow("1.4 times the rate") << qint64(3500000) << 2500000 << 3500000;
    QTest::newRow("exactly twice") << qint64(5000000) << 2500000 << 5000000;
    QTest::newRow("more than twice") << qint64(5000001) << 2500000 << 5000000;
    QTest::newRow("the release") << qint64(0) << 2500000 << 0;
    QTest::newRow("a negative rate") << qint64(-1) << 2500000 << 0;
    QTest::newRow("the largest rate, doubled") << qint64(std::numeric_limits<qint32>::max())
                                               << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
}

void TestUdpBandwidthRate::heldRate()
{
    QFETCH(qint64, asked);
    QFETCH(int, controlled);
    QFETCH(int, held);
    QCOMPARE(UdpSendingSide::heldRate(asked, controlled), held);
}

QTEST_GUILESS_MAIN(TestUdpBandwidthRate)
#include "tst_udpbandwidthrate.moc"
