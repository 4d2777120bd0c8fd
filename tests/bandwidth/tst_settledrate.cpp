#include "bandwidth/SettledRate.h"
#include "common/Units.h"

#include <QTest>

using Tick = BandwidthFigures::Tick;
using Ticks = QList<Tick>;

// The settled figure, its spread and the split of the loss, from samples
// and per-tick datagram counts alone.
class TestSettledRate : public QObject
{
    Q_OBJECT

private slots:
    void settled_data();
    void settled();
};

void TestSettledRate::settled_data()
{
    QTest::addColumn<QList<double>>("samples");  // KiB per second
    QTest::addColumn<Ticks>("ticks");            // sent, received, ms
    QTest::addColumn<int>("fromTick");
    QTest::addColumn<double>("median");  // bits per second
    QTest::addColumn<double>("lowQuartile");
    QTest::addColumn<double>("highQuartile");
    QTest::addColumn<double>("linkLoss");  // percent
    QTest::addColumn<double>("probingLoss");

    // Doubling until tick 3 sends past the link (834 of 1424 arrive), then
    // a steady link of 834 datagrams a second fed 1000; tick 5 lost 7 of
    // what the link carries. Lost 1254 of 6670: 7 of the 5416 carried are
    // the link's, 1247 probing.
    QTest::newRow("start phase, then a steady link")
        << QList<double>{256, 512, 1024, 1180, 1200, 1190, 1220, 1210}
        << Ticks{{178, 178, 1000}, {356, 356, 1000}, {712, 712, 1000}, {1424, 834, 1000},
                 {1000, 834, 1000}, {1000, 827, 1000}, {1000, 841, 1000}, {1000, 834, 1000}}
        << 3 << 9830400.0 << 9748480.0 << 9912320.0 << 0.12925 << 18.69565;
    // Never short of 90 %: the sender stayed below the link, the last third
    // is the figure and every loss is the link's.
    QTest::newRow("a lossy link below its rate")
        << QList<double>{1400, 1410, 1400, 1390, 1400, 1420}
        << Ticks{{1000, 980, 1000}, {1000, 980, 1000}, {1000, 980, 1000},
                 {1000, 980, 1000}, {1000, 980, 1000}, {1000, 980, 1000}}
        << 4 << 11550720.0 << 11509760.0 << 11591680.0 << 2.0 << 0.0;
    QTest::newRow("exactly 90 % is no shortfall")
        << QList<double>{1, 2, 3} << Ticks{{1000, 900, 1000}, {1000, 900, 1000}, {1000, 900, 1000}}
        << 2 << 24576.0 << 24576.0 << 24576.0 << 10.0 << 0.0;
    // A link slower than the first rate: settled from the first tick.
    QTest::newRow("short from the first tick")
        << QList<double>{125, 125, 124, 126}
        << Ticks{{178, 89, 1000}, {125, 89, 1000}, {125, 89, 1000}, {125, 89, 1000}}
        << 0 << 1024000.0 << 1021952.0 << 1026048.0 << 0.0 << 35.62387;
    // The link carries half a datagram per millisecond however long a tick
    // lasts; longer ticks carry more and lose nothing of it.
    QTest::newRow("ticks of different lengths")
        << QList<double>{700, 700, 700, 700}
        << Ticks{{1000, 500, 1000}, {1000, 500, 1000}, {1100, 550, 1100}, {900, 450, 900}}
        << 0 << 5734400.0 << 5734400.0 << 5734400.0 << 0.0 << 50.0;
    // 30 % lost at random: short from the first tick, and the rate control
    // backs off, yet each rate delivers 70 % of itself: the share of all
    // that was lost (530 of 1764) is the link's in every tick, up to what
    // the tick lost.
    QTest::newRow("random loss, the rate backing off")
        << QList<double>{175, 175, 122, 122, 86, 86, 60, 60}
        << Ticks{{357, 250, 1000}, {357, 250, 1000}, {250, 175, 1000}, {250, 175, 1000},
                 {175, 122, 1000}, {175, 122, 1000}, {100, 70, 1000}, {100, 70, 1000}}
        << 0 << 851968.0 << 651264.0 << 1107968.0 << 30.01197 << 0.04769;
    // The same rates, each tick delivering about the same: a full link.
    QTest::newRow("a ceiling, the rate backing off")
        << QList<double>{100, 100, 100, 100, 100, 100, 100, 100}
        << Ticks{{357, 70, 1000}, {357, 70, 1000}, {250, 70, 1000}, {250, 70, 1000},
                 {175, 70, 1000}, {175, 70, 1000}, {100, 70, 1000}, {100, 70, 1000}}
        << 0 << 819200.0 << 819200.0 << 819200.0 << 0.0 << 68.25397;
    QTest::newRow("one sample") << QList<double>{500} << Ticks{{400, 400, 1000}}
                                << 0 << 4096000.0 << 4096000.0 << 4096000.0 << 0.0 << 0.0;
    // Nothing arrived in a tick: it sent nothing that can be told.
    QTest::newRow("a silent tick") << QList<double>{0, 100, 100} << Ticks{{0, 0, 1000}, {100, 100, 1000}, {100, 100, 1000}}
                                   << 2 << 819200.0 << 819200.0 << 819200.0 << 0.0 << 0.0;
    QTest::newRow("nothing") << QList<double>{} << Ticks{} << 0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
}

void TestSettledRate::settled()
{
    QFETCH(QList<double>, samples);
    QFETCH(Ticks, ticks);
    QFETCH(int, fromTick);
    QFETCH(double, median);
    QFETCH(double, lowQuartile);
    QFETCH(double, highQuartile);
    QFETCH(double, linkLoss);
    QFETCH(double, probingLoss);
    QList<double> samplesBits;
    for (double sample : std::as_const(samples))
        samplesBits.append(Units::bitsFromKiB(sample));
    const BandwidthFigures::Settled s = SettledRate::of(samplesBits, ticks);
    QCOMPARE(s.fromTick, fromTick);
    QCOMPARE(s.median, median);
    QCOMPARE(s.lowQuartile, lowQuartile);
    QCOMPARE(s.highQuartile, highQuartile);
    QVERIFY2(qAbs(s.linkLossPercent - linkLoss) < 1e-4, qPrintable(QString::number(s.linkLossPercent)));
    QVERIFY2(qAbs(s.probingLossPercent - probingLoss) < 1e-4, qPrintable(QString::number(s.probingLossPercent)));
}

QTEST_GUILESS_MAIN(TestSettledRate)
#include "tst_settledrate.moc"
