#include "bandwidth/RateControl.h"
#include "bandwidth/UdpSendingSide.h"
#include "bandwidth/WorkingLoad.h"

#include <QTest>

using Tick = BandwidthFigures::Tick;
using Ticks = QList<Tick>;
using Phase = WorkingLoad::Phase;

// The seconds a sender is held above the link's rate once the rate has
// settled: first tick by tick, then with the rate control of a peer of
// this version and of an older one that does not know the request.
class TestWorkingLoad : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void fillsTheQueue_data();
    void fillsTheQueue();
};

namespace {
// Datagrams of 1000 bytes, ticks of a second: a tick of `sent` and
// `received` datagrams.
Tick tick(qint64 sent, qint64 received)
{
    return Tick{sent, received, 1000, received * 1000};
}

QString phaseName(Phase phase)
{
    static const char *const names[] = {"settling", "filling", "holding", "done"};
    return QLatin1String(names[int(phase)]);
}

QString stepName(const WorkingLoad::Step &step)
{
    switch (step.kind) {
    case WorkingLoad::Step::Kind::Hold:
        return QStringLiteral("hold %1").arg(step.bytesPerSecond);
    case WorkingLoad::Step::Kind::Release:
        return QStringLiteral("release");
    case WorkingLoad::Step::Kind::None:
        break;
    }
    return QStringLiteral("-");
}
}

void TestWorkingLoad::steps_data()
{
    QTest::addColumn<Ticks>("ticks");
    QTest::addColumn<QStringList>("steps");  // after each tick
    QTest::addColumn<QStringList>("phases");
    QTest::addColumn<bool>("held");

    QTest::newRow("never short: nothing asked")
        << Ticks{tick(100, 100), tick(200, 200), tick(400, 400)} << QStringList{"-", "-", "-"}
        << QStringList{"settling", "settling", "settling"} << false;
    // Short in the second tick, which carried 500 000 bytes a second: held at
    // 1.4 times that; a tick fills the queue, three count, then it goes back.
    QTest::newRow("settled: held at 1.4 times what the link carried")
        << Ticks{tick(500, 500), tick(1000, 500), tick(700, 500), tick(700, 500), tick(700, 500), tick(700, 500),
                 tick(600, 500)}
        << QStringList{"-", "hold 700000", "-", "-", "-", "release", "-"}
        << QStringList{"settling", "filling", "holding", "holding", "holding", "done", "done"} << true;
    // What the link carried since it settled, not before.
    QTest::newRow("settled from the first tick")
        << Ticks{tick(1200, 1000), tick(1400, 1000)} << QStringList{"hold 1400000", "-"}
        << QStringList{"filling", "holding"} << true;
    // A peer that does not know the request goes on as its reports steer
    // it: far below the asked rate, it is let go at once.
    QTest::newRow("a sender that does not follow")
        << Ticks{tick(500, 500), tick(1000, 500), tick(550, 500), tick(600, 500)}
        << QStringList{"-", "hold 700000", "release", "-"} << QStringList{"settling", "filling", "done", "done"} << false;
    // 85 % of the asked rate is following.
    QTest::newRow("a sender that follows just so")
        << Ticks{tick(1000, 500), tick(595, 500)} << QStringList{"hold 700000", "-"}
        << QStringList{"filling", "holding"} << true;
    QTest::newRow("a silent tick") << Ticks{Tick{0, 0, 1000, 0}} << QStringList{"-"} << QStringList{"settling"} << false;
}

void TestWorkingLoad::steps()
{
    QFETCH(Ticks, ticks);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, phases);
    QFETCH(bool, held);
    WorkingLoad load;
    QStringList asked;
    QStringList seen;
    for (qsizetype i = 1; i <= ticks.size(); ++i) {
        asked << stepName(load.after(ticks.mid(0, i)));
        seen << phaseName(load.phase());
    }
    QCOMPARE(asked, steps);
    QCOMPARE(seen, phases);
    QCOMPARE(load.held(), held);
}

void TestWorkingLoad::fillsTheQueue_data()
{
    QTest::addColumn<int>("linkBytesPerSecond");
    QTest::addColumn<bool>("knowsHold");  // a peer of this version; an older one has no fast start either
    QTest::addColumn<bool>("held");

    QTest::newRow("20 Mbit/s, this version") << 2500000 << true << true;
    QTest::newRow("20 Mbit/s, an older peer") << 2500000 << false << false;
    QTest::newRow("8 Mbit/s, this version") << 1000000 << true << true;
    QTest::newRow("8 Mbit/s, an older peer") << 1000000 << false << false;
    QTest::newRow("3 Mbit/s, this version") << 375000 << true << true;
    QTest::newRow("below the first rate, this version") << 150000 << true << true;
    // Its own rate control keeps it near enough the asked rate, which fills
    // the queue all the same.
    QTest::newRow("below the first rate, an older peer") << 150000 << false << true;
    QTest::newRow("80 Mbit/s, this version") << 10000000 << true << true;
}

// A link that carries `linkBytesPerSecond` and drops the rest, and a sender
// whose rate control reads the honest reports: a sender that knows the
// request is held at 1.4 times the link for the filling tick and the three
// that count, then follows its rate control again; an older one far from
// the asked rate is let go after the filling tick.
void TestWorkingLoad::fillsTheQueue()
{
    QFETCH(int, linkBytesPerSecond);
    QFETCH(bool, knowsHold);
    QFETCH(bool, held);
    const qint64 linkDatagrams = linkBytesPerSecond / 1000;
    int rate = RateControl::initialRate;
    RateControl::Phase phase = knowsHold ? RateControl::Phase::Start : RateControl::Phase::Steps;
    int holding = 0;
    WorkingLoad load;
    Ticks ticks;
    QList<int> heldRates;
    int released = -1;
    for (int t = 0; t < 40 && released < 0; ++t) {
        const int sending = holding > 0 ? holding : rate;
        const qint64 sent = sending / 1000;
        ticks << tick(sent, qMin(sent, linkDatagrams));
        if (load.holding())
            heldRates << sending;
        const RateControl::RateChange change = RateControl::rateChange(rate, qint32(ticks.last().bytes), phase);
        rate = change.rate;
        if (knowsHold)
            phase = change.phase;
        const WorkingLoad::Step step = load.after(ticks);
        if (step.kind == WorkingLoad::Step::Kind::Hold && knowsHold)
            holding = UdpSendingSide::heldRate(step.bytesPerSecond, rate);
        if (step.kind == WorkingLoad::Step::Kind::Release) {
            holding = 0;
            released = t;
        }
    }
    // An older peer climbs a fifth a second from its first rate.
    QVERIFY2(released >= 0 && released < 30, qPrintable(QString::number(released)));
    QCOMPARE(load.held(), held);
    QCOMPARE(heldRates.size(), held ? WorkingLoad::holdTicks : 0);
    const double asked = WorkingLoad::loadFactor * linkBytesPerSecond;
    for (int rate : std::as_const(heldRates))
        QVERIFY2(rate >= (knowsHold ? 0.99 : WorkingLoad::followedPercent / 100.0) * asked, qPrintable(QString::number(rate)));
}

QTEST_APPLESS_MAIN(TestWorkingLoad)
#include "tst_workingload.moc"
