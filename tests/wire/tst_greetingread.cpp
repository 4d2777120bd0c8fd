#include "wire/ServiceProtocol.h"

#include <QTest>

using Read = ServiceProtocol::GreetingRead;
Q_DECLARE_METATYPE(Read)

// A greeting read from a stream, piece by piece: where it stands after
// each piece.
class TestGreetingRead : public QObject
{
    Q_OBJECT

private slots:
    void pieces_data();
    void pieces();
};

void TestGreetingRead::pieces_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<Read>>("after");
    using P = QList<QByteArray>;
    using R = QList<Read>;
    const Read more = Read::Incomplete;
    const Read yes = Read::Greeted;
    const Read no = Read::NotGreeted;

    QTest::newRow("whole") << P{"Tesk reply"} << R{yes};
    QTest::newRow("one byte a read")
        << P{"T", "e", "s", "k", " ", "r", "e", "p", "l", "y"} << R{more, more, more, more, more, more, more, more, more, yes};
    QTest::newRow("two pieces, zero after") << P{"Tesk r", QByteArray("eply\0junk", 9)} << R{more, yes};
    QTest::newRow("text before it") << P{"xyz Tes", "k reply"} << R{more, yes};
    QTest::newRow("something else") << P{"HTTP/1.1 200 OK"} << R{no};
    QTest::newRow("first byte wrong") << P{"t"} << R{no};
    QTest::newRow("wrong after a good start") << P{"Tesk", " Reply"} << R{more, no};
    QTest::newRow("zero before it") << P{QByteArray("Tesk\0 reply", 11)} << R{no};
    QTest::newRow("nothing yet") << P{""} << R{more};
    // A peer that keeps the start of a greeting coming is decided at the
    // read limit.
    QTest::newRow("endless beginnings") << P{QByteArray(1023, 'T'), "T"} << R{more, no};
}

void TestGreetingRead::pieces()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<Read>, after);
    QByteArray soFar;
    for (int i = 0; i < pieces.size(); ++i) {
        soFar += pieces.at(i);
        QCOMPARE(ServiceProtocol::readGreeting(soFar), after.at(i));
    }
}

QTEST_GUILESS_MAIN(TestGreetingRead)
#include "tst_greetingread.moc"
