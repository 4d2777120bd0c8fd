#include "common/HttpHead.h"

#include <QTest>

Q_DECLARE_METATYPE(HttpHead::State)

// A request head as the small HTTP servers wait for it: whole once its
// empty line came within the bound, too long once the bound passed
// without one.
class TestHttpHead : public QObject
{
    Q_OBJECT

private slots:
    void of_data();
    void of();
};

void TestHttpHead::of_data()
{
    QTest::addColumn<QByteArray>("pending");
    QTest::addColumn<HttpHead::State>("state");
    QTest::addColumn<QByteArray>("head");

    const QByteArray get("GET / HTTP/1.1\r\n\r\n");
    QTest::newRow("whole") << get << HttpHead::State::Whole << get;
    QTest::newRow("whole, more behind") << get + "GET /x" << HttpHead::State::Whole << get;
    QTest::newRow("still coming") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n") << HttpHead::State::Coming
                                  << QByteArray();
    QTest::newRow("nothing yet") << QByteArray() << HttpHead::State::Coming << QByteArray();
    QTest::newRow("empty line at the bound") << QByteArray(60, 'a') + "\r\n\r\n" << HttpHead::State::Whole
                                             << QByteArray(60, 'a') + "\r\n\r\n";
    QTest::newRow("empty line one past the bound") << QByteArray(61, 'a') + "\r\n\r\n" << HttpHead::State::TooLong
                                                   << QByteArray();
    QTest::newRow("the bound and no end") << QByteArray(64, 'a') << HttpHead::State::Coming << QByteArray();
    QTest::newRow("past the bound, no end") << QByteArray(65, 'a') << HttpHead::State::TooLong << QByteArray();
}

void TestHttpHead::of()
{
    QFETCH(QByteArray, pending);
    QFETCH(HttpHead::State, state);
    QFETCH(QByteArray, head);

    const HttpHead::Read read = HttpHead::of(pending, 64);
    QCOMPARE(read.state, state);
    QCOMPARE(read.head, head);
}

QTEST_GUILESS_MAIN(TestHttpHead)
#include "tst_httphead.moc"
