#include "TesterUnderTest.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"

#include <QSignalSpy>
#include <QTest>

// A peer that greets and takes the request but never sends a datagram:
// the test gives up after six seconds without data, stops the peer and
// fails; nothing is left of the 40 seconds.
class TestBandwidthUdpTesterSilent : public QObject
{
    Q_OBJECT

private slots:
    void silentPeer();
};

void TestBandwidthUdpTesterSilent::silentPeer()
{
    const QString clientModule = QStringLiteral("BandwidthUdpTester");
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    ScriptedUdpBandwidthPeer peer;
    QVERIFY(TesterUnderTest::listen(lab, peer));
    TesterUnderTest client;
    NetLab::Scope in(lab, TesterUnderTest::clientHost);
    client.start(lab);
    QTRY_COMPARE_WITH_TIMEOUT(client.failed.size(), 1, 50000);
    QCOMPARE(client.result.size(), 0);
    QVERIFY2(client.tester.figures().durationMs >= 6000 && client.tester.figures().durationMs < 8000,
             qPrintable(QString::number(client.tester.figures().durationMs)));
    QCOMPARE(client.tester.figures().earlyEnd, BandwidthFigures::EarlyEnd::NoData);
    QCOMPARE(client.tester.figures().totalBytes, 0);
    QCOMPARE(client.tester.figures().datagramsExpected, 0);
    QTRY_VERIFY(peer.stopReceived);
    QVERIFY(peer.requestedPort > 0);
    QVERIFY2(peer.reports.size() >= 5 && peer.reports.size() <= 7, qPrintable(QString::number(peer.reports.size())));
    QCOMPARE(peer.reports, QList<qint32>(peer.reports.size(), 0));
    QVERIFY(capture.contains(clientModule, 4, QStringLiteral("No UDP bandwidth data arrived, stop UDP bandwidth test")));
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Last avg:")).size(), 0);
}

QTEST_GUILESS_MAIN(TestBandwidthUdpTesterSilent)
#include "tst_bandwidthudptester_silent.moc"
