#include "bandwidth/SendUdpThread.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "harness/LogCapture.h"

#include <QTest>

#include <limits>

// Rate control and the pause between bursts, without sockets.
class TestUdpBandwidthRate : public QObject
{
    Q_OBJECT

private slots:
    void rateChange_data();
    void rateChange();
    void pause_data();
    void pause();
};

void TestUdpBandwidthRate::rateChange_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint32>("received");
    QTest::addColumn<int>("expectedRate");
    QTest::addColumn<QString>("note");
    // At 262144 the lines are 235929 (90 %), 131072 (50 %) and 183500 (70 %).
    QTest::newRow("above 90 %") << 262144 << 240000 << 314572 << "speed *1.2";
    QTest::newRow("exactly 90 %") << 262144 << 235929 << 262144 << "speed no change";
    QTest::newRow("between 70 and 90 %") << 262144 << 200000 << 262144 << "speed no change";
    QTest::newRow("between 50 and 70 %") << 262144 << 150000 << 183500 << "speed *0.7";
    QTest::newRow("below 50 %") << 262144 << 100000 << 131072 << "speed *0.5";
    QTest::newRow("floor after halving") << 40000 << 0 << 32768 << "speed *0.5";
    QTest::newRow("at the floor") << 32768 << 0 << 32768 << "speed *0.5";
    QTest::newRow("negative report") << 262144 << -1 << 131072 << "speed *0.5";
    QTest::newRow("raise stops at int max") << 2000000000 << std::numeric_limits<qint32>::max()
                                            << std::numeric_limits<int>::max() << "speed *1.2";
}

void TestUdpBandwidthRate::rateChange()
{
    QFETCH(int, rate);
    QFETCH(qint32, received);
    QFETCH(int, expectedRate);
    QFETCH(QString, note);
    const UdpBandwidthServer::RateChange change = UdpBandwidthServer::rateChange(rate, received);
    QCOMPARE(change.rate, expectedRate);
    QCOMPARE(QString::fromLatin1(change.note), note);
}

void TestUdpBandwidthRate::pause_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QString>("logged");
    QTest::newRow("initial rate") << 262144 << 58 << "current mill:58.8235";
    QTest::newRow("raised once") << 314572 << 50 << "current mill:50";
    QTest::newRow("floor") << 32768 << 500 << "current mill:500";
    QTest::newRow("just below 1 ms") << 14999999 << 1 << "current mill:1.001";
    QTest::newRow("15,000,000") << 15000000 << 1 << "current mill:1";
    QTest::newRow("far above") << 200000000 << 1 << "current mill:0.0750019";
    QTest::newRow("below one burst a second") << 10000 << 1000 << "current mill:1000";
}

void TestUdpBandwidthRate::pause()
{
    QFETCH(int, rate);
    QFETCH(int, pauseMs);
    QFETCH(QString, logged);
    QCOMPARE(SendUdpThread::pauseFor(rate), pauseMs);

    LogCapture capture;
    SendUdpThread thread;
    thread.setSpeed(rate);
    QVERIFY(capture.contains(QStringLiteral("UdpBandwidthServer"), 6, logged));
}

QTEST_GUILESS_MAIN(TestUdpBandwidthRate)
#include "tst_udpbandwidthrate.moc"
