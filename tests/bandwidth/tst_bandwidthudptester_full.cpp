#include "ServiceHost.h"

#include <QSignalSpy>
#include <QTest>

// A whole 40-second UDP bandwidth test against the real service on
// another host.
class TestBandwidthUdpTesterFull : public QObject
{
    Q_OBJECT

private slots:
    void wholeTest();
};

void TestBandwidthUdpTesterFull::wholeTest()
{
    const QString clientModule = QStringLiteral("BandwidthUdpTester");
    ServiceLab link;
    QVERIFY2(link.start(), qPrintable(link.lab.errorString()));
    const TesterUnderTest &client = *link.client;
    const LogCapture &capture = link.capture;
    QTRY_COMPARE_WITH_TIMEOUT(client.result.size(), 1, 50000);
    QCOMPARE(client.failed.size(), 0);

    const BandwidthFigures &figures = client.tester.figures();
    QVERIFY2(figures.samplesBitsPerSecond.size() >= 38 && figures.samplesBitsPerSecond.size() <= 40, qPrintable(QString::number(figures.samplesBitsPerSecond.size())));
    QVERIFY(figures.durationMs >= 40000);
    QCOMPARE(client.result.first().first().toDouble(), figures.settled.median);
    // The rate starts at 2 Mbit/s and doubles while the link keeps up.
    QVERIFY2(figures.settled.median > 2e6, qPrintable(QString::number(figures.settled.median)));
    QCOMPARE(figures.ticks.size(), figures.samplesBitsPerSecond.size());
    QVERIFY(figures.datagramsReceived > 0);
    QVERIFY(figures.datagramsReceived + figures.datagramsLost >= figures.datagramsExpected);
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Current speed:")).size(), figures.samplesBitsPerSecond.size());
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Receive error:")).size(), 0);
    for (const char *line : {"Stop UDP bandwidth test", "Receive reply, port:8557", "Start UDP bandwidth test!"})
        QVERIFY2(capture.contains(clientModule, 4, QString::fromLatin1(line)), line);
    for (const char *prefix : {"Last avg:", "Mid avg:", "Totle avg:"})
        QCOMPARE(capture.lines(clientModule, QString::fromLatin1(prefix)).size(), 1);

    // The service ended through the stop command, not through the closing
    // connection or its own time-out.
    const QString serverModule = QStringLiteral("UdpBandwidthServer");
    QTRY_VERIFY(capture.contains(serverModule, 4, QStringLiteral("Receive stop sending bandwidth data")));
    QCOMPARE(capture.lines(serverModule, QStringLiteral("receive error from command socket:")).size(), 0);
    QCOMPARE(capture.lines(serverModule, QStringLiteral("receive TCP command timeout")).size(), 0);
    QCOMPARE(capture.lines(serverModule, QStringLiteral("speed ")).size(), figures.samplesBitsPerSecond.size());
}

QTEST_GUILESS_MAIN(TestBandwidthUdpTesterFull)
#include "tst_bandwidthudptester_full.moc"
