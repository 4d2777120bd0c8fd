#include "exporter/HttpRequest.h"
#include "exporter/MetricsEndpoint.h"

#include <QTest>

// Request heads as the metrics endpoint reads them, and the wait a probe
// takes from Prometheus's timeout header.
class TestHttpRequest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void headers();
    void waitMs_data();
    void waitMs();
};

void TestHttpRequest::parse_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("targets");

    QTest::newRow("metrics") << QByteArray("GET /metrics HTTP/1.1\r\nHost: a\r\n\r\n") << true
                             << QByteArray("/metrics") << QStringList();
    QTest::newRow("probe") << QByteArray("GET /probe?target=192.0.2.2 HTTP/1.1\r\n\r\n") << true
                           << QByteArray("/probe") << QStringList{QStringLiteral("192.0.2.2")};
    QTest::newRow("probe, percent-encoded, beside another field")
        << QByteArray("GET /probe?module=x&target=192%2E0.2.2 HTTP/1.1\r\n\r\n") << true << QByteArray("/probe")
        << QStringList{QStringLiteral("192.0.2.2")};
    QTest::newRow("two targets") << QByteArray("GET /probe?target=a&target=b HTTP/1.1\r\n\r\n") << true
                                 << QByteArray("/probe") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("target without a value") << QByteArray("GET /probe?target HTTP/1.1\r\n\r\n") << true
                                            << QByteArray("/probe") << QStringList{QString()};
    QTest::newRow("bare line ends") << QByteArray("GET /metrics HTTP/1.0\n\n") << true << QByteArray("/metrics")
                                    << QStringList();
    QTest::newRow("HTTP/2 line") << QByteArray("GET /metrics HTTP/2\r\n\r\n") << false << QByteArray()
                                 << QStringList();
    QTest::newRow("no version") << QByteArray("GET /metrics\r\n\r\n") << false << QByteArray() << QStringList();
    QTest::newRow("absolute target") << QByteArray("GET http://a/metrics HTTP/1.1\r\n\r\n") << false << QByteArray()
                                     << QStringList();
    QTest::newRow("space in the target") << QByteArray("GET /probe?target=a b HTTP/1.1\r\n\r\n") << false
                                         << QByteArray() << QStringList();
    QTest::newRow("header without a colon") << QByteArray("GET /metrics HTTP/1.1\r\nHost a\r\n\r\n") << false
                                            << QByteArray() << QStringList();
    QTest::newRow("header with an empty name") << QByteArray("GET /metrics HTTP/1.1\r\n: a\r\n\r\n") << false
                                               << QByteArray() << QStringList();
    QTest::newRow("control byte in the method") << QByteArray("G\x01T /metrics HTTP/1.1\r\n\r\n") << false
                                                << QByteArray() << QStringList();
    QTest::newRow("empty") << QByteArray("\r\n\r\n") << false << QByteArray() << QStringList();
}

void TestHttpRequest::parse()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, valid);
    QFETCH(QByteArray, path);
    QFETCH(QStringList, targets);

    const HttpRequest request = HttpRequest::parse(head);
    QCOMPARE(request.valid, valid);
    if (!valid)
        return;
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.queryValues(QStringLiteral("target")), targets);
}

void TestHttpRequest::headers()
{
    const HttpRequest request = HttpRequest::parse("GET /probe?target=192.0.2.2 HTTP/1.1\r\n"
                                                   "Host: 192.0.2.1:9559\r\n"
                                                   "X-Prometheus-Scrape-Timeout-Seconds:   110  \r\n\r\n");
    QVERIFY(request.valid);
    QCOMPARE(request.header("x-prometheus-scrape-timeout-seconds"), QByteArray("110"));
    QCOMPARE(request.header("host"), QByteArray("192.0.2.1:9559"));
    QVERIFY(request.header("accept").isNull());
}

void TestHttpRequest::waitMs_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("ms");

    const int fallback = MetricsEndpoint::defaultWaitSeconds * 1000;
    QTest::newRow("absent") << QByteArray() << fallback;
    QTest::newRow("whole seconds") << QByteArray("110") << 110000;
    QTest::newRow("fraction") << QByteArray("9.5") << 9500;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("beyond the most") << QByteArray("1e9") << MetricsEndpoint::maxWaitSeconds * 1000;
    QTest::newRow("negative") << QByteArray("-5") << fallback;
    QTest::newRow("not a number") << QByteArray("soon") << fallback;
    QTest::newRow("infinite") << QByteArray("inf") << fallback;
}

void TestHttpRequest::waitMs()
{
    QFETCH(QByteArray, header);
    QFETCH(int, ms);
    QCOMPARE(MetricsEndpoint::waitMs(header), ms);
}

QTEST_GUILESS_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
