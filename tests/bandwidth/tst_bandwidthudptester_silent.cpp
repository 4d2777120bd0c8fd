#include "TesterUnderTest.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"

#include <QSignalSpy>
#include <QTest>

// A peer that greets and takes the request but never sends a datagram:
// the test runs its 40 seconds, stops the peer and fails.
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
    QVERIFY(client.tester.figures().durationMs >= 40000);
    QCOMPARE(client.tester.figures().totalBytes, 0);
    QCOMPARE(client.tester.figures().datagramsExpected, 0);
    QTRY_VERIFY(peer.stopReceived);
    QVERIFY(peer.requestedPort > 0);
    QVERIFY2(peer.reports.size() >= 38 && peer.reports.size() <= 40, qPrintable(QString::number(peer.reports.size())));
    QCOMPARE(peer.reports, QList<qint32>(peer.reports.size(), 0));
    QVERIFY(capture.contains(clientModule, 4, QStringLiteral("Stop UDP bandwidth test")));
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Last avg:")).size(), 0);
}

QTEST_GUILESS_MAIN(TestBandwidthUdpTesterSilent)
#include "tst_bandwidthudptester_silent.moc"
