#include "ServiceHost.h"
#include "TesterUnderTest.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "wire/ServiceProtocol.h"

#include <QSignalSpy>
#include <QTest>


using Datagrams = QList<QByteArray>;

namespace {
const QString clientModule = QStringLiteral("BandwidthUdpTester");
// An outcome that does not wait for the 40-second end comes well within this.
const int quickOutcomeMs = 10000;

QStringList textsOf(const QList<LogCapture::Line> &lines)
{
    QStringList texts;
    for (const LogCapture::Line &line : lines)
        texts.append(line.text);
    return texts;
}

// An IP counter of a host's network namespace.
qint64 ipCounter(NetLab &lab, int host, const char *name)
{
    QByteArray output;
    if (lab.run(host, QStringLiteral("nstat -asz %1").arg(QString::fromLatin1(name)), &output) != 0)
        return -1;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields.at(0) == name)
            return fields.at(1).toLongLong();
    }
    return -1;
}

// `count` data datagrams numbered from 0, of `size` bytes but the last,
// which has `lastSize`.
Datagrams dataDatagrams(int count, int size, int lastSize)
{
    Datagrams datagrams;
    for (int i = 0; i < count; ++i)
        datagrams.append(ScriptedUdpBandwidthPeer::dataDatagram(i, i + 1 < count ? size : lastSize));
    return datagrams;
}
}

// The UDP bandwidth client against scripted peers and the real service,
// in tests that end before the 40 seconds are up; the whole test and a
// silent peer have executables of their own.
class TestBandwidthUdpTester : public QObject
{
    Q_OBJECT

private slots:
    void refusedConnection();
    void scriptedPeer_data();
    void scriptedPeer();
    void reportCarriesTheIntervalsBytes();
    void serviceEndingMidTest_data();
    void serviceEndingMidTest();
    void sendFailuresLoggedPerBurst();
    void destroyedMidTest();
};

void TestBandwidthUdpTester::refusedConnection()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    TesterUnderTest client;
    NetLab::Scope in(lab, TesterUnderTest::clientHost);
    client.start(lab);
    QTRY_COMPARE_WITH_TIMEOUT(client.failed.size(), 1, quickOutcomeMs);
    // Ended before its first tick.
    QCOMPARE(textsOf(capture.lines(clientModule)), QStringList{QStringLiteral("Receive error:0")});
    QCOMPARE(capture.lines(clientModule).first().level, 4);
    QTest::qWait(1500);
    QCOMPARE(client.failed.size(), 1);
    QCOMPARE(client.result.size(), 0);
}

void TestBandwidthUdpTester::scriptedPeer_data()
{
    QTest::addColumn<Datagrams>("datagrams");
    QTest::addColumn<bool>("givesResult");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<qint64>("outOfOrder");

    // 89 × 1472 + 64 = 131072 bytes, the least that gives a client.result.
    QTest::newRow("131072 bytes") << dataDatagrams(90, 1472, 64)
                                  << true << qint64(90) << qint64(90) << qint64(0);
    QTest::newRow("131071 bytes") << dataDatagrams(90, 1472, 63)
                                  << false << qint64(90) << qint64(90) << qint64(0);
    // Sequence 2 never comes, 3 and 4 come after 5; datagrams that are not
    // data are counted as bytes only.
    Datagrams mixed = {ScriptedUdpBandwidthPeer::dataDatagram(0, 1500), ScriptedUdpBandwidthPeer::dataDatagram(1, 1500),
                       ScriptedUdpBandwidthPeer::dataDatagram(5, 1500), ScriptedUdpBandwidthPeer::dataDatagram(3, 1500),
                       ScriptedUdpBandwidthPeer::dataDatagram(4, 1500), QByteArray(1500, 'x'), QByteArray(4, '\0'),
                       ScriptedUdpBandwidthPeer::dataDatagram(6, 1500)};
    QTest::newRow("lost and late datagrams") << mixed << false << qint64(6) << qint64(7) << qint64(2);
}

// The peer closes the connection once the client has reported every byte,
// which ends the test early with what was received.
void TestBandwidthUdpTester::scriptedPeer()
{
    QFETCH(Datagrams, datagrams);
    QFETCH(bool, givesResult);
    QFETCH(qint64, received);
    QFETCH(qint64, expected);
    QFETCH(qint64, outOfOrder);

    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    ScriptedUdpBandwidthPeer peer;
    peer.datagrams = datagrams;
    peer.closeWhenAllReported = true;
    QVERIFY(TesterUnderTest::listen(lab, peer));
    TesterUnderTest client;
    NetLab::Scope in(lab, TesterUnderTest::clientHost);
    client.start(lab);
    QTRY_COMPARE_WITH_TIMEOUT(client.result.size() + client.failed.size(), 1, quickOutcomeMs);
    QCOMPARE(client.result.size(), givesResult ? 1 : 0);

    qint64 bytes = 0;
    for (const QByteArray &datagram : std::as_const(datagrams))
        bytes += datagram.size();
    QCOMPARE(peer.sent, bytes);
    QVERIFY(capture.contains(clientModule, 4, QStringLiteral("Receive reply, port:8557")));
    QVERIFY(capture.contains(clientModule, 4, QStringLiteral("bandwidth socket listen port:") + QString::number(peer.requestedPort)));
    QVERIFY(capture.contains(clientModule, 4, QStringLiteral("Start UDP bandwidth test!")));
    QVERIFY(capture.contains(clientModule, 4, QStringLiteral("Receive error:1")));
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Totle avg:")).size(), givesResult ? 1 : 0);

    const BandwidthFigures &figures = client.tester.figures();
    QCOMPARE(figures.totalBytes, bytes);
    QCOMPARE(figures.datagramsReceived, received);
    QCOMPARE(figures.datagramsExpected, expected);
    QCOMPARE(figures.datagramsLost, expected - received);
    QCOMPARE(figures.outOfOrder, outOfOrder);
    QCOMPARE(figures.samples.size(), peer.reports.size());
}

void TestBandwidthUdpTester::reportCarriesTheIntervalsBytes()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    ScriptedUdpBandwidthPeer peer;
    peer.datagrams = dataDatagrams(3, 1500, 1500);
    QVERIFY(TesterUnderTest::listen(lab, peer));
    TesterUnderTest client;
    NetLab::Scope in(lab, TesterUnderTest::clientHost);
    client.start(lab);
    // The interval with the data, and one after it.
    QTRY_VERIFY_WITH_TIMEOUT(peer.reports.size() >= 2 && peer.reports.mid(0, peer.reports.size() - 1).contains(4500),
                             quickOutcomeMs);
    const qsizetype withData = peer.reports.indexOf(4500);
    qint64 reported = 0;
    for (qint32 report : std::as_const(peer.reports))
        reported += report;
    QCOMPARE(reported, 4500);

    // 4500 bytes in an interval of about a second (4 bytes a millisecond)
    // make 3 KiB per second, logged as 24 KBit/s; a tick late by more than
    // an eighth of a second on a busy machine makes it 2 KiB, 16 KBit/s.
    const QStringList speeds = textsOf(capture.lines(clientModule, QStringLiteral("Current speed:")));
    QVERIFY(speeds.size() > withData + 1);
    QVERIFY2(speeds.at(withData) == QStringLiteral("Current speed:24 KBit/s")
                 || speeds.at(withData) == QStringLiteral("Current speed:16 KBit/s"),
             qPrintable(speeds.at(withData)));
    QCOMPARE(speeds.at(withData + 1), QStringLiteral("Current speed:0 KBit/s"));
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Current speed:")).first().level, 6);
    QCOMPARE(client.result.size() + client.failed.size(), 0);
}

void TestBandwidthUdpTester::serviceEndingMidTest_data()
{
    QTest::addColumn<int>("senderMtu");
    QTest::addColumn<qint64>("datagramSize");
    QTest::newRow("Ethernet MTU") << 1500 << qint64(1472);
    QTest::newRow("MTU 1400 toward the client") << 1400 << qint64(1372);
}

// The service ends a few seconds in: the result comes from the samples so
// far. The datagrams fit the route toward the client, so no fragment is
// made on the way and none waits for reassembly at the client.
void TestBandwidthUdpTester::serviceEndingMidTest()
{
    QFETCH(int, senderMtu);
    QFETCH(qint64, datagramSize);
    ServiceLab link;
    QVERIFY(link.lab.isReady());
    QCOMPARE(link.lab.run(TesterUnderTest::peerHost, QStringLiteral("ip link set eth0 mtu %1").arg(senderMtu)), 0);
    QVERIFY2(link.start(), qPrintable(link.lab.errorString()));
    const TesterUnderTest &client = *link.client;
    QTest::qWait(4500);
    link.service.end();
    QTRY_COMPARE_WITH_TIMEOUT(client.result.size(), 1, quickOutcomeMs);
    QCOMPARE(client.failed.size(), 0);
    QCOMPARE(link.capture.lines(clientModule, QStringLiteral("Receive error:")).size(), 1);

    const BandwidthFigures &figures = client.tester.figures();
    QVERIFY2(figures.samples.size() >= 3 && figures.samples.size() <= 5, qPrintable(QString::number(figures.samples.size())));
    QCOMPARE(client.result.first().first().toDouble(), figures.settled.median);
    QVERIFY(figures.means.result > 0);
    QVERIFY(figures.totalBytes >= BandwidthUdpTester::minimumBytes);
    // A few megabits a second on a clean link: every datagram arrives, in order.
    QVERIFY(figures.datagramsReceived > 0);
    QCOMPARE(figures.datagramsLost, 0);
    QCOMPARE(figures.outOfOrder, 0);
    QCOMPARE(figures.ticks.size(), figures.samples.size());
    QCOMPARE(figures.settled.linkLossPercent, 0.0);
    QCOMPARE(figures.settled.probingLossPercent, 0.0);
    QCOMPARE(ipCounter(link.lab, TesterUnderTest::peerHost, "IpFragCreates"), 0);
    QCOMPARE(ipCounter(link.lab, TesterUnderTest::clientHost, "IpReasmReqds"), 0);
    QCOMPARE(figures.totalBytes, figures.datagramsReceived * datagramSize);
}

// With the route toward the client gone, every send fails: one line per
// burst with the number that failed, not one per datagram.
void TestBandwidthUdpTester::sendFailuresLoggedPerBurst()
{
    ServiceLab link;
    QVERIFY2(link.start(), qPrintable(link.lab.errorString()));
    QVERIFY(link.waitUntilServing());
    const QString unreachable = QStringLiteral("ip route %1 unreachable %2/32").arg(QStringLiteral("%1"), link.lab.address(TesterUnderTest::clientHost));
    QCOMPARE(link.lab.run(TesterUnderTest::peerHost, unreachable.arg(QStringLiteral("add"))), 0);
    QTest::qWait(1000);
    QCOMPARE(link.lab.run(TesterUnderTest::peerHost, unreachable.arg(QStringLiteral("del"))), 0);

    const QList<LogCapture::Line> failures = link.capture.lines(QStringLiteral("UdpBandwidthServer"), QStringLiteral("writeDatagram failed!"));
    QVERIFY(!failures.isEmpty());
    // About twenty bursts of ten in a second at the first rates.
    QVERIFY2(failures.size() < 100, qPrintable(QString::number(failures.size())));
    // The route comes and goes while a burst may be half sent: the first and
    // the last line can count part of a burst, every other one a whole burst.
    const QString prefix = QStringLiteral("writeDatagram failed! count:");
    for (int i = 0; i < failures.size(); ++i) {
        const LogCapture::Line &line = failures.at(i);
        QCOMPARE(line.level, 4);
        QVERIFY2(line.text.startsWith(prefix), qPrintable(line.text));
        const int count = line.text.mid(prefix.size()).toInt();
        if (i == 0 || i == failures.size() - 1)
            QVERIFY2(count >= 1 && count <= 10, qPrintable(line.text));
        else
            QCOMPARE(count, 10);
    }
}

// Torn down mid-test, as a closing window does: no outcome, and the
// service ends its side when the connection goes.
void TestBandwidthUdpTester::destroyedMidTest()
{
    ServiceLab link;
    QVERIFY2(link.start(), qPrintable(link.lab.errorString()));
    QVERIFY(link.waitUntilServing());
    // The spies go with the tester; these see what its destructor emits.
    int outcomes = 0;
    connect(&link.client->tester, &BandwidthUdpTester::testResult, this, [&outcomes] { ++outcomes; });
    connect(&link.client->tester, &BandwidthUdpTester::testFailed, this, [&outcomes] { ++outcomes; });
    link.client.reset();
    QCOMPARE(outcomes, 0);
    QTRY_VERIFY2_WITH_TIMEOUT(link.capture.contains(QStringLiteral("UdpBandwidthServer"), 4,
                                                    QStringLiteral("receive error from command socket:1")),
                              qPrintable(textsOf(link.capture.lines(QStringLiteral("UdpBandwidthServer"))).join(QLatin1Char('|'))),
                              quickOutcomeMs);
}

QTEST_GUILESS_MAIN(TestBandwidthUdpTester)
#include "tst_bandwidthudptester.moc"
