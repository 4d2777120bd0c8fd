#include "bandwidth/InterarrivalJitter.h"

#include <QTest>

// Interarrival jitter from send and arrival times, as RFC 3550 computes it.
class TestInterarrivalJitter : public QObject
{
    Q_OBJECT

private slots:
    void jitter_data();
    void jitter();
};

void TestInterarrivalJitter::jitter_data()
{
    QTest::addColumn<QList<qint64>>("sent");     // µs, sender's clock
    QTest::addColumn<QList<qint64>>("arrived");  // µs, receiver's clock
    QTest::addColumn<bool>("measured");
    QTest::addColumn<double>("jitterUs");

    QTest::newRow("none") << QList<qint64>{} << QList<qint64>{} << false << 0.0;
    QTest::newRow("one datagram") << QList<qint64>{0} << QList<qint64>{500} << false << 0.0;
    // The clocks' offset does not count, only changes in transit time.
    QTest::newRow("steady transit, clocks apart") << QList<qint64>{0, 1000, 2000, 3000}
                                                  << QList<qint64>{900000, 901000, 902000, 903000} << true << 0.0;
    // One change of 1600 µs counts a sixteenth.
    QTest::newRow("one late datagram") << QList<qint64>{0, 1000} << QList<qint64>{100, 2700} << true << 100.0;
    // Late, then back on time: 1600/16 = 100, then 100 + (1600 - 100)/16.
    QTest::newRow("late and back") << QList<qint64>{0, 1000, 2000} << QList<qint64>{100, 2700, 2100} << true << 193.75;
    // Arriving in a different order than sent counts the same way.
    QTest::newRow("earlier transit") << QList<qint64>{0, 1000} << QList<qint64>{1700, 1100} << true << 100.0;
}

void TestInterarrivalJitter::jitter()
{
    QFETCH(QList<qint64>, sent);
    QFETCH(QList<qint64>, arrived);
    QFETCH(bool, measured);
    QFETCH(double, jitterUs);

    InterarrivalJitter j;
    for (qsizetype i = 0; i < sent.size(); ++i)
        j.add(sent.at(i), arrived.at(i));
    QCOMPARE(j.measured(), measured);
    QCOMPARE(j.microseconds(), jitterUs);
}

QTEST_GUILESS_MAIN(TestInterarrivalJitter)
#include "tst_interarrivaljitter.moc"
