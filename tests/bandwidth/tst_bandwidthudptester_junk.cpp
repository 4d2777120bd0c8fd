#include "TesterUnderTest.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "harness/ProcessFootprint.h"

#include <QSignalSpy>
#include <QTest>

// A peer that greets, then writes junk on the command connection as fast
// as it is taken, while it streams honest data: the client asks once,
// drops the junk and keeps its memory.
class TestBandwidthUdpTesterJunk : public QObject
{
    Q_OBJECT

private slots:
    void junkAfterGreeting();
};

void TestBandwidthUdpTesterJunk::junkAfterGreeting()
{
    const QString clientModule = QStringLiteral("BandwidthUdpTester");
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    ScriptedUdpBandwidthPeer peer;
    peer.junkAfterGreeting = true;
    peer.streamMs = 60000;
    QVERIFY(TesterUnderTest::listen(lab, peer));
    TesterUnderTest client;
    NetLab::Scope in(lab, TesterUnderTest::clientHost);
    client.start(lab);
    QTest::qWait(2000);
    const ProcessFootprint before = ProcessFootprint::now();
    const qint64 junkBefore = peer.junkWritten;
    QTest::qWait(8000);
    const ProcessFootprint after = ProcessFootprint::now();
    const qint64 junk = peer.junkWritten - junkBefore;
    qInfo("junk taken in 8 s: %lld MiB; before: %s; after: %s", junk >> 20, qPrintable(before.toString()),
          qPrintable(after.toString()));

    // Far more than the client could have kept.
    QVERIFY2(junk > (64 << 20), qPrintable(QString::number(junk)));
    QVERIFY2(after.residentKiB - before.residentKiB < 8 * 1024, qPrintable(after.toString()));
    QCOMPARE(peer.startRequests, 1);
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Receive reply, port:")).size(), 1);
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Start UDP bandwidth test!")).size(), 1);
    // The measurement goes on undisturbed.
    QCOMPARE(client.result.size() + client.failed.size(), 0);
    QVERIFY(peer.reports.size() >= 8);
}

QTEST_GUILESS_MAIN(TestBandwidthUdpTesterJunk)
#include "tst_bandwidthudptester_junk.moc"
