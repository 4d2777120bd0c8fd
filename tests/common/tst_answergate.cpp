#include "common/AnswerBudget.h"
#include "common/AnswerGate.h"
#include "common/LocalSubnets.h"

#include <QTest>

// Who a responder answers, and how often: sources on a connected subnet
// only, each within its own budget, all within the global one.
class TestAnswerGate : public QObject
{
    Q_OBJECT

private slots:
    void budget_data();
    void budget();
    void perSourceAndGlobal();
    void subnets_data();
    void subnets();
};

using Times = QList<qint64>;

void TestAnswerGate::budget_data()
{
    QTest::addColumn<int>("perSecond");
    QTest::addColumn<int>("burst");
    QTest::addColumn<Times>("requests");
    QTest::addColumn<int>("answered");

    // A burst at once, then the rate.
    QTest::newRow("burst of 5 at once") << 10 << 5 << Times(20, 0) << 5;
    QTest::newRow("one a second, far inside") << 10 << 5 << Times{0, 1000, 2000, 3000, 4000} << 5;
    Times everyMs;
    for (qint64 t = 0; t < 2000; ++t)
        everyMs << t;
    // 5 at once, then 10 a second over two seconds.
    QTest::newRow("flood for 2 s") << 10 << 5 << everyMs << 5 + 20;
    QTest::newRow("refilled after a quiet spell") << 10 << 5 << Times(5, 0) + Times(10, 10000) << 10;
}

void TestAnswerGate::budget()
{
    QFETCH(int, perSecond);
    QFETCH(int, burst);
    QFETCH(Times, requests);
    QFETCH(int, answered);
    AnswerBudget budget(perSecond, burst);
    int given = 0;
    for (qint64 t : std::as_const(requests))
        given += budget.take(t) ? 1 : 0;
    QVERIFY2(qAbs(given - answered) <= 1, qPrintable(QString::number(given)));
}

// One source flooding gets its own share; another source still gets all it
// asks for; many sources together get the global budget at most.
void TestAnswerGate::perSourceAndGlobal()
{
    AnswerGate gate({50, 20, 5, 5});
    const QHostAddress flooder(QStringLiteral("192.0.2.9"));
    const QHostAddress checker(QStringLiteral("192.0.2.1"));
    int flooderAnswers = 0;
    int checkerAnswers = 0;
    for (qint64 t = 0; t < 10000; ++t) {
        flooderAnswers += gate.withinBudget(flooder, t) ? 1 : 0;
        if (t % 1000 == 0)
            checkerAnswers += gate.withinBudget(checker, t) ? 1 : 0;
    }
    QVERIFY2(flooderAnswers <= 5 + 50 + 1, qPrintable(QString::number(flooderAnswers)));
    QCOMPARE(checkerAnswers, 10);

    // Forged sources, a new one each millisecond: the global budget holds.
    AnswerGate forged({50, 20, 5, 5});
    int answers = 0;
    for (qint64 t = 0; t < 10000; ++t)
        answers += forged.withinBudget(QHostAddress(quint32(0xc0000200u + quint32(t % 5000))), t) ? 1 : 0;
    QVERIFY2(answers <= 20 + 500 + 1, qPrintable(QString::number(answers)));
}

void TestAnswerGate::subnets_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("inside");
    QTest::newRow("same /24") << "192.0.2.77" << true;
    QTest::newRow("the other link") << "198.51.100.3" << true;
    QTest::newRow("next /24") << "192.0.3.1" << false;
    QTest::newRow("far away") << "203.0.113.5" << false;
    QTest::newRow("mapped IPv6 inside") << "::ffff:192.0.2.5" << true;
    QTest::newRow("IPv6") << "2001:db8::1" << false;
}

void TestAnswerGate::subnets()
{
    QFETCH(QString, source);
    QFETCH(bool, inside);
    const QList<LocalSubnets::Subnet> connected{{QHostAddress(QStringLiteral("192.0.2.1")), 24},
                                               {QHostAddress(QStringLiteral("198.51.100.1")), 24}};
    QCOMPARE(LocalSubnets::inAny(QHostAddress(source), connected), inside);
    QVERIFY(!LocalSubnets::inAny(QHostAddress(source), {}));
}

QTEST_GUILESS_MAIN(TestAnswerGate)
#include "tst_answergate.moc"
