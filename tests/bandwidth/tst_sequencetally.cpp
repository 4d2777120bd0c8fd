#include "bandwidth/SequenceTally.h"

#include <QTest>

#include <limits>

// Which sequence numbers count, and the loss they give, whatever numbers a
// peer sends.
class TestSequenceTally : public QObject
{
    Q_OBJECT

private slots:
    void tally_data();
    void tally();
    void windowMovesOn();
};

using Numbers = QList<qint32>;

namespace {
Numbers range(qint32 from, qint32 to)
{
    Numbers numbers;
    for (qint32 n = from; n <= to; ++n)
        numbers.append(n);
    return numbers;
}
}

void TestSequenceTally::tally_data()
{
    QTest::addColumn<Numbers>("numbers");
    QTest::addColumn<int>("counted");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<qint64>("lost");
    QTest::addColumn<qint64>("outOfOrder");

    QTest::newRow("in order") << range(0, 99) << 100 << qint64(100) << qint64(0) << qint64(0);
    QTest::newRow("nothing") << Numbers{} << 0 << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("gap and late ones") << Numbers{0, 1, 5, 3, 4, 6} << 6 << qint64(7) << qint64(1) << qint64(2);
    QTest::newRow("repeats 0 to 9") << range(0, 9) + range(0, 9) + range(0, 9) << 10 << qint64(10) << qint64(0)
                                    << qint64(0);
    QTest::newRow("negative only") << Numbers{-1, -5, std::numeric_limits<qint32>::min()} << 0 << qint64(0)
                                   << qint64(0) << qint64(0);
    QTest::newRow("negative among honest ones") << range(0, 9) + Numbers{-3, -1} << 10 << qint64(10) << qint64(0)
                                                << qint64(0);
    QTest::newRow("one wild number") << range(0, 9) + Numbers{std::numeric_limits<qint32>::max()} + range(10, 19)
                                     << 20 << qint64(20) << qint64(0) << qint64(0);
    QTest::newRow("wild number first") << Numbers{std::numeric_limits<qint32>::max()} + range(0, 4) << 5
                                       << qint64(5) << qint64(0) << qint64(0);
    // At the edge of the window ahead: just inside counts, just outside not.
    QTest::newRow("jump inside the window") << Numbers{0, 1 << 20} << 2 << qint64((1 << 20) + 1)
                                            << qint64((1 << 20) - 1) << qint64(0);
    QTest::newRow("jump past the window") << Numbers{0, (1 << 20) + 1} << 1 << qint64(1) << qint64(0) << qint64(0);
}

void TestSequenceTally::tally()
{
    QFETCH(Numbers, numbers);
    QFETCH(int, counted);
    QFETCH(qint64, expected);
    QFETCH(qint64, lost);
    QFETCH(qint64, outOfOrder);

    SequenceTally tally;
    int added = 0;
    for (qint32 n : std::as_const(numbers))
        added += tally.add(n) ? 1 : 0;
    QCOMPARE(added, counted);
    QCOMPARE(tally.received(), qint64(counted));
    QCOMPARE(tally.expected(), expected);
    QCOMPARE(tally.lost(), lost);
    QCOMPARE(tally.outOfOrder(), outOfOrder);
}

// A long stream: numbers far behind the highest one leave the window and no
// longer count, recent ones are still known as counted.
void TestSequenceTally::windowMovesOn()
{
    SequenceTally tally;
    const qint32 last = 3 * (1 << 20);
    for (qint32 n = 0; n <= last; ++n)
        QVERIFY(tally.add(n));
    QVERIFY(!tally.add(last - 5));
    QVERIFY(!tally.add(0));
    QVERIFY(!tally.add(last - (1 << 20)));
    QCOMPARE(tally.received(), qint64(last) + 1);
    QCOMPARE(tally.lost(), 0);
    // A gap inside the window is filled once, late.
    QVERIFY(tally.add(last + 10));
    QVERIFY(tally.add(last + 5));
    QVERIFY(!tally.add(last + 5));
    QCOMPARE(tally.lost(), 8);
    QCOMPARE(tally.outOfOrder(), 1);
}

QTEST_GUILESS_MAIN(TestSequenceTally)
#include "tst_sequencetally.moc"
