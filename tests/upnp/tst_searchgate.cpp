#include "upnp/SearchGate.h"

#include <QTest>

using Answer = SearchGate::Answer;
Q_DECLARE_METATYPE(Answer)

// What each M-SEARCH earns, by who asks and when: a running burst is
// never restarted, and its source rests before the next one.
class TestSearchGate : public QObject
{
    Q_OBJECT

private slots:
    void decisions_data();
    void decisions();
};

struct Search {
    char source;  // 'a' or 'b'
    qint64 atMs;
};
Q_DECLARE_METATYPE(QList<Search>)

void TestSearchGate::decisions_data()
{
    QTest::addColumn<QList<Search>>("searches");
    QTest::addColumn<QList<Answer>>("answers");
    const Answer burst = Answer::AnswerAndBurst;
    const Answer only = Answer::AnswerOnly;
    const Answer none = Answer::None;

    QTest::newRow("first search") << QList<Search>{{'a', 0}} << QList<Answer>{burst};
    QTest::newRow("during the burst") << QList<Search>{{'a', 0}, {'a', 1000}, {'b', 29999}}
                                      << QList<Answer>{burst, only, only};
    // One search every 25 s: a burst, then rests, then a burst.
    QTest::newRow("every 25 s") << QList<Search>{{'a', 0}, {'a', 25000}, {'a', 35000}, {'a', 40000}, {'a', 65000}}
                                << QList<Answer>{burst, only, none, burst, only};
    QTest::newRow("another source need not rest") << QList<Search>{{'a', 0}, {'b', 30000}, {'a', 31000}}
                                                  << QList<Answer>{burst, burst, only};
    QTest::newRow("rest ends") << QList<Search>{{'a', 0}, {'a', 39999}, {'a', 40000}}
                               << QList<Answer>{burst, none, burst};
}

void TestSearchGate::decisions()
{
    QFETCH(QList<Search>, searches);
    QFETCH(QList<Answer>, answers);
    const QHostAddress a(QStringLiteral("192.0.2.1"));
    const QHostAddress b(QStringLiteral("192.0.2.3"));
    SearchGate gate;
    for (int i = 0; i < searches.size(); ++i) {
        const QHostAddress &source = searches.at(i).source == 'a' ? a : b;
        const Answer answer = gate.decide(source, searches.at(i).atMs);
        QCOMPARE(answer, answers.at(i));
        if (answer == Answer::AnswerAndBurst)
            gate.burstStarted(source, searches.at(i).atMs);
    }
}

QTEST_GUILESS_MAIN(TestSearchGate)
#include "tst_searchgate.moc"
