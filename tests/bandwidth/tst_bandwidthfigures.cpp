#include "bandwidth/BandwidthFigures.h"

#include <QTest>

using Tick = BandwidthFigures::Tick;
using Ticks = QList<Tick>;
using EarlyEnd = BandwidthFigures::EarlyEnd;
Q_DECLARE_METATYPE(EarlyEnd)

// The figures of a measurement assembled from its ticks, as both
// directions assemble them: each tick's sample in whole KiB per second,
// the datagram counts summed, the means and the settled rate from those
// samples, and whether the measurement gives a rate.
class TestBandwidthFigures : public QObject
{
    Q_OBJECT

private slots:
    void sample_data();
    void sample();
    void assembled_data();
    void assembled();
    void givesRate_data();
    void givesRate();
};

void TestBandwidthFigures::sample_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<double>("bitsPerSecond");
    // 4500 bytes in a second are 4 whole bytes a millisecond, 3 whole KiB
    // a second; a tick late by more than an eighth of a second makes it 2.
    QTest::newRow("4500 bytes in 1000 ms") << qint64(4500) << qint64(1000) << 3 * 8192.0;
    QTest::newRow("4500 bytes in 1126 ms") << qint64(4500) << qint64(1126) << 2 * 8192.0;
    QTest::newRow("128 KiB in a second") << qint64(131072) << qint64(1000) << 127 * 8192.0;
    QTest::newRow("nothing") << qint64(0) << qint64(1000) << 0.0;
    QTest::newRow("a tick of no time counts as 1 ms") << qint64(2048) << qint64(0) << 2000 * 8192.0;
    // 1 Gbit/s in a second: no 32-bit count holds its bytes.
    QTest::newRow("beyond 2 GiB") << qint64(3000000000) << qint64(1000) << 2929687 * 8192.0;
}

void TestBandwidthFigures::sample()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, ms);
    QFETCH(double, bitsPerSecond);
    QCOMPARE((Tick{0, 0, ms, bytes}).bitsPerSecond(), bitsPerSecond);
}

void TestBandwidthFigures::assembled_data()
{
    QTest::addColumn<Ticks>("ticks");  // sent, received, ms, bytes
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QList<double>>("samplesKiB");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<qint64>("lost");
    QTest::addColumn<double>("lastMean");
    QTest::addColumn<double>("middleMean");
    QTest::addColumn<double>("overallMean");
    QTest::addColumn<double>("median");

    // Samples 0, 50, 100, 100, 60, 20 KiB a second: the last third in tick
    // order is (60 + 20) / 2, the middle third by size (50 + 60) / 2; all
    // 341000 bytes over 6 s are 56 whole bytes a millisecond. No tick fell
    // short, so the last third settles at its median, 40 KiB a second.
    QTest::newRow("six ticks") << Ticks{{0, 0, 1000, 0}, {36, 36, 1000, 52000}, {70, 70, 1000, 103000},
                                        {70, 70, 1000, 103000}, {43, 42, 1000, 62000}, {15, 15, 1000, 21000}}
                               << qint64(6000) << QList<double>{0, 50, 100, 100, 60, 20} << qint64(234) << qint64(1)
                               << 327680.0 << 450560.0 << 448000.0 << 327680.0;
    // The peer went past the link in the second tick: settled from there.
    QTest::newRow("settled from a shortfall")
        << Ticks{{100, 100, 1000, 150000}, {200, 120, 1000, 180000}, {150, 120, 1000, 180000}}
        << qint64(3000) << QList<double>{146, 175, 175} << qint64(450) << qint64(110)
        << 175 * 8192.0 << 175 * 8192.0 << 1360000.0 << 175 * 8192.0;
    QTest::newRow("no ticks") << Ticks{} << qint64(0) << QList<double>{} << qint64(0) << qint64(0)
                              << 0.0 << 0.0 << 0.0 << 0.0;
}

void TestBandwidthFigures::assembled()
{
    QFETCH(Ticks, ticks);
    QFETCH(qint64, durationMs);
    QFETCH(QList<double>, samplesKiB);
    QFETCH(qint64, expected);
    QFETCH(qint64, lost);
    QFETCH(double, lastMean);
    QFETCH(double, middleMean);
    QFETCH(double, overallMean);
    QFETCH(double, median);
    qint64 total = 0;
    for (const Tick &t : std::as_const(ticks))
        total += t.bytes;

    const BandwidthFigures f = BandwidthFigures::of(ticks, total, durationMs);
    QList<double> samples;
    for (double kib : std::as_const(samplesKiB))
        samples.append(kib * 8192);
    QCOMPARE(f.samplesBitsPerSecond, samples);
    QCOMPARE(f.ticks.size(), ticks.size());
    QCOMPARE(f.totalBytes, total);
    QCOMPARE(f.durationMs, durationMs);
    QCOMPARE(f.datagramsExpected, expected);
    QCOMPARE(f.datagramsLost, lost);
    QCOMPARE(f.datagramsReceived, expected - lost);
    QCOMPARE(f.means.last, lastMean);
    QCOMPARE(f.means.middle, middleMean);
    QCOMPARE(f.means.overall, overallMean);
    QCOMPARE(f.settled.median, median);
}

void TestBandwidthFigures::givesRate_data()
{
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<EarlyEnd>("earlyEnd");
    QTest::addColumn<bool>("givesRate");
    QTest::newRow("131072 bytes") << qint64(131072) << EarlyEnd::None << true;
    QTest::newRow("131071 bytes") << qint64(131071) << EarlyEnd::None << false;
    QTest::newRow("no data at the start") << qint64(0) << EarlyEnd::NoData << false;
    // Enough came before the stream stopped; the test still fails.
    QTest::newRow("stopped after 5 MB") << qint64(5000000) << EarlyEnd::PeerStopped << false;
}

void TestBandwidthFigures::givesRate()
{
    QFETCH(qint64, totalBytes);
    QFETCH(EarlyEnd, earlyEnd);
    QFETCH(bool, givesRate);
    BandwidthFigures f = BandwidthFigures::of({}, totalBytes, 40000);
    f.earlyEnd = earlyEnd;
    QCOMPARE(f.givesRate(), givesRate);
}

QTEST_GUILESS_MAIN(TestBandwidthFigures)
#include "tst_bandwidthfigures.moc"
