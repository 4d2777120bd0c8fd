#include "bandwidth/SteadyRate.h"

#include <QTest>

// When a quick measurement's rate counts as steady: moving averages of the
// last samples that spread by at most 5 % of their mean.
class TestSteadyRate : public QObject
{
    Q_OBJECT

private slots:
    void steady_data();
    void steady();
};

void TestSteadyRate::steady_data()
{
    QTest::addColumn<QList<double>>("samples");  // Mbit/s, in tick order
    QTest::addColumn<bool>("steady");

    QTest::newRow("none") << QList<double>{} << false;
    QTest::newRow("one short of what the rule needs") << QList<double>{20, 20, 20, 20} << false;
    QTest::newRow("flat, just enough samples") << QList<double>{20, 20, 20, 20, 20} << true;
    QTest::newRow("the fast start doubling") << QList<double>{2, 4, 8, 16, 32} << false;
    QTest::newRow("climbing a fifth a tick") << QList<double>{10, 12, 14.4, 17.3, 20.7} << false;
    QTest::newRow("noise of a few per cent") << QList<double>{19.6, 20.4, 19.8, 20.3, 19.7, 20.2} << true;
    // Settled after a fast start: only the last samples count.
    QTest::newRow("settled after the start") << QList<double>{2, 4, 8, 16, 20, 20, 20, 20, 20} << true;
    QTest::newRow("settled, not yet long enough") << QList<double>{2, 4, 8, 16, 20, 20, 20} << false;
    // One dip is smoothed by the averages; a deeper one is not.
    QTest::newRow("a dip of 30 % in the last tick") << QList<double>{20, 20, 20, 20, 14} << true;
    QTest::newRow("a dip of 40 % in the last tick") << QList<double>{20, 20, 20, 20, 12} << false;
    QTest::newRow("the rate control swinging") << QList<double>{20, 14, 20, 14, 20, 14} << false;
    QTest::newRow("nothing arrives") << QList<double>{0, 0, 0, 0, 0} << false;
}

void TestSteadyRate::steady()
{
    QFETCH(QList<double>, samples);
    QFETCH(bool, steady);
    for (double &sample : samples)
        sample *= 1e6;
    QCOMPARE(SteadyRate::steady(samples), steady);
}

QTEST_APPLESS_MAIN(TestSteadyRate)
#include "tst_steadyrate.moc"
