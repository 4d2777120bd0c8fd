#include "bandwidth/BandwidthFigures.h"
#include "common/Units.h"

#include <QTest>

// The three means of a UDP bandwidth test and the result taken from them.
class TestBandwidthUdpMeans : public QObject
{
    Q_OBJECT

private slots:
    void means_data();
    void means();
};

using Samples = QList<double>;

namespace {
Samples inBits(const Samples &kib)
{
    Samples bits;
    for (double sample : kib)
        bits.append(Units::bitsFromKiB(sample));
    return bits;
}
}

void TestBandwidthUdpMeans::means_data()
{
    QTest::addColumn<Samples>("samples");  // KiB per second
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("middle");
    QTest::addColumn<double>("overall");
    QTest::addColumn<double>("result");

    // Last third in tick order: 60, 20. Middle third by size: 50, 60.
    QTest::newRow("six samples") << Samples{0, 50, 100, 100, 60, 20} << qint64(200000) << qint64(6000)
                                 << 327680.0 << 450560.0 << 264000.0 << 450560.0;
    QTest::newRow("last third ahead") << Samples{0, 0, 10, 10, 100, 100} << qint64(200000) << qint64(6000)
                                      << 819200.0 << 81920.0 << 264000.0 << 819200.0;
    QTest::newRow("overall ahead") << Samples{0, 50, 100, 100, 60, 20} << qint64(1000000) << qint64(3000)
                                   << 327680.0 << 450560.0 << 2664000.0 << 2664000.0;
    QTest::newRow("one sample") << Samples{100} << qint64(131072) << qint64(40000)
                                << 819200.0 << 0.0 << 24000.0 << 819200.0;
    QTest::newRow("no samples") << Samples{} << qint64(131072) << qint64(0)
                                << 0.0 << 0.0 << 1048576000.0 << 1048576000.0;
    // Falling samples 38 down to 0: the last mean takes ticks 26 to 38
    // (values 12 to 0), the middle one the values 13 to 25.
    Samples ticks;
    for (int i = 38; i >= 0; --i)
        ticks.append(i);
    QTest::newRow("39 samples") << ticks << qint64(0) << qint64(40000) << 6.0 * 8192 << 19.0 * 8192 << 0.0 << 19.0 * 8192;
    // More than a signed 32-bit count: 3,000,000,000 bytes in 40 s.
    QTest::newRow("beyond 2 GiB") << Samples{} << qint64(3000000000) << qint64(40000)
                                  << 0.0 << 0.0 << 600000000.0 << 600000000.0;
}

void TestBandwidthUdpMeans::means()
{
    QFETCH(Samples, samples);
    QFETCH(qint64, totalBytes);
    QFETCH(qint64, elapsedMs);
    QFETCH(double, last);
    QFETCH(double, middle);
    QFETCH(double, overall);
    QFETCH(double, result);
    const BandwidthFigures::Means means = BandwidthFigures::meansOf(inBits(samples), totalBytes, elapsedMs);
    QCOMPARE(means.last, last);
    QCOMPARE(means.middle, middle);
    QCOMPARE(means.overall, overall);
    QCOMPARE(means.result, result);
}

QTEST_GUILESS_MAIN(TestBandwidthUdpMeans)
#include "tst_bandwidthudpmeans.moc"
