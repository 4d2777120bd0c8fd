#include "ServiceHost.h"
#include "TesterUnderTest.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "wire/ServiceProtocol.h"

#include <QSignalSpy>
#include <QTest>


#include <limits>

using Datagrams = QList<QByteArray>;
using EarlyEnd = BandwidthFigures::EarlyEnd;
Q_DECLARE_METATYPE(EarlyEnd)

namespace {
const QString clientModule = QStringLiteral("BandwidthUdpTester");
// An outcome that does not wait for the 40-second end comes well within this.
const int quickOutcomeMs = 10000;
// One that waits for the client to give up on a stream that stopped.
const int stoppedOutcomeMs = 12000;

QStringList textsOf(const QList<LogCapture::Line> &lines)
{
    QStringList texts;
    for (const LogCapture::Line &line : lines)
        texts.append(line.text);
    return texts;
}

// An IP or UDP counter of a host's network namespace.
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
    void thirdHostInjects();
    void peerCheckedAtItsSecondAddress();
    void serviceEndingMidTest_data();
    void serviceEndingMidTest();
    void sendFailuresLoggedPerBurst();
    void destroyedMidTest();
    void ticksThenStopped();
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
    QTest::addColumn<QList<QByteArray>>("greeting");
    QTest::addColumn<Datagrams>("datagrams");
    QTest::addColumn<int>("streamMs");
    QTest::addColumn<qint64>("closeAt");
    QTest::addColumn<bool>("givesResult");
    QTest::addColumn<EarlyEnd>("earlyEnd");
    QTest::addColumn<qint64>("counted");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<qint64>("outOfOrder");

    const QList<QByteArray> whole{"Tesk reply"};
    const QByteArray junk(1500, 'x');
    using D = ScriptedUdpBandwidthPeer;
    const qint32 wild = std::numeric_limits<qint32>::max();

    // 89 × 1472 + 64 = 131072 bytes, the least that gives a result.
    QTest::newRow("131072 bytes") << whole << dataDatagrams(90, 1472, 64) << 0 << qint64(131072)
                                  << true << EarlyEnd::None << qint64(131072) << qint64(90) << qint64(90) << qint64(0);
    QTest::newRow("131071 bytes") << whole << dataDatagrams(90, 1472, 63) << 0 << qint64(131071)
                                  << false << EarlyEnd::None << qint64(131071) << qint64(90) << qint64(90) << qint64(0);
    // Sequence 2 never comes, 3 and 4 come after 5; datagrams that are not
    // data, or too short to be, do not count.
    const Datagrams mixed = {D::dataDatagram(0, 1500), D::dataDatagram(1, 1500), D::dataDatagram(5, 1500),
                             D::dataDatagram(3, 1500), D::dataDatagram(4, 1500), junk, QByteArray(4, '\0'),
                             D::dataDatagram(6, 1500)};
    QTest::newRow("lost and late datagrams") << whole << mixed << 0 << qint64(9000)
                                             << false << EarlyEnd::None << qint64(9000) << qint64(6) << qint64(7) << qint64(2);
    QTest::newRow("greeting one byte a read")
        << QList<QByteArray>{"T", "e", "s", "k", " ", "r", "e", "p", "l", "y"} << dataDatagrams(100, 1500, 1500) << 0
        << qint64(150000) << true << EarlyEnd::None << qint64(150000) << qint64(100) << qint64(100) << qint64(0);
    // Hostile peers: bytes that are not data never make a rate.
    QTest::newRow("wrong marker only") << whole << Datagrams(200, junk) << 0 << qint64(-1)
                                       << false << EarlyEnd::NoData << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    Datagrams honestAndJunk;
    for (int i = 0; i < 100; ++i)
        honestAndJunk << D::dataDatagram(i, 1500) << junk << junk;
    QTest::newRow("honest data and junk") << whole << honestAndJunk << 0 << qint64(150000)
                                          << true << EarlyEnd::None << qint64(150000) << qint64(100) << qint64(100) << qint64(0);
    QTest::newRow("wild and negative numbers")
        << whole << dataDatagrams(50, 1500, 1500) + Datagrams{D::dataDatagram(wild, 1500), D::dataDatagram(-1, 1500),
                                                              D::dataDatagram(std::numeric_limits<qint32>::min(), 1500)}
        << 0 << qint64(75000) << false << EarlyEnd::None << qint64(75000) << qint64(50) << qint64(50) << qint64(0);
    Datagrams repeated;
    for (int i = 0; i < 100; ++i)
        repeated << D::dataDatagram(i % 10, 1500);
    QTest::newRow("numbers repeating 0 to 9") << whole << repeated << 0 << qint64(15000)
                                              << false << EarlyEnd::None << qint64(15000) << qint64(10) << qint64(10) << qint64(0);
    // Honest data for two seconds, then silence on an open connection.
    QTest::newRow("stream that stops") << whole << Datagrams{} << 2000 << qint64(-1)
                                       << false << EarlyEnd::PeerStopped << qint64(-1) << qint64(-1) << qint64(-1) << qint64(0);
}

// The peer closes the connection once the client has reported the bytes
// that count, which ends the test early with what was received; a peer that
// keeps it open is cut short by the client itself.
void TestBandwidthUdpTester::scriptedPeer()
{
    QFETCH(QList<QByteArray>, greeting);
    QFETCH(Datagrams, datagrams);
    QFETCH(int, streamMs);
    QFETCH(qint64, closeAt);
    QFETCH(bool, givesResult);
    QFETCH(EarlyEnd, earlyEnd);
    QFETCH(qint64, counted);
    QFETCH(qint64, received);
    QFETCH(qint64, expected);
    QFETCH(qint64, outOfOrder);

    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    ScriptedUdpBandwidthPeer peer;
    peer.greetingPieces = greeting;
    peer.datagrams = datagrams;
    peer.streamMs = streamMs;
    peer.closeWhenReported = closeAt;
    QVERIFY(TesterUnderTest::listen(lab, peer));
    TesterUnderTest client;
    NetLab::Scope in(lab, TesterUnderTest::clientHost);
    QElapsedTimer took;
    took.start();
    client.start(lab);
    QTRY_COMPARE_WITH_TIMEOUT(client.result.size() + client.failed.size(), 1, stoppedOutcomeMs);
    QCOMPARE(client.result.size(), givesResult ? 1 : 0);

    qint64 bytes = 0;
    for (const QByteArray &datagram : std::as_const(datagrams))
        bytes += datagram.size();
    if (streamMs == 0)
        QCOMPARE(peer.sent, bytes);
    QCOMPARE(peer.startRequests, 1);
    QVERIFY(capture.contains(clientModule, 4, QStringLiteral("Receive reply, port:8557")));
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Receive reply")).size(), 1);
    QVERIFY(capture.contains(clientModule, 4, QStringLiteral("bandwidth socket listen port:") + QString::number(peer.requestedPort)));
    QVERIFY(capture.contains(clientModule, 4, QStringLiteral("Start UDP bandwidth test!")));
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Receive error:1")).size(), closeAt >= 0 ? 1 : 0);
    QCOMPARE(capture.lines(clientModule, QStringLiteral("Totle avg:")).size(), givesResult ? 1 : 0);
    // Cut short: the peer is told to stop, and the client waited no longer
    // than its limits.
    if (earlyEnd != EarlyEnd::None) {
        QTRY_VERIFY(peer.stopReceived);
        const qint64 limitMs = earlyEnd == EarlyEnd::NoData ? 6000 : streamMs + 5000;
        QVERIFY2(took.elapsed() >= limitMs && took.elapsed() < limitMs + 2500, qPrintable(QString::number(took.elapsed())));
    }

    const BandwidthFigures &figures = client.tester.figures();
    QCOMPARE(figures.earlyEnd, earlyEnd);
    if (counted >= 0) {
        QCOMPARE(figures.totalBytes, counted);
        QCOMPARE(figures.datagramsReceived, received);
        QCOMPARE(figures.datagramsExpected, expected);
        QCOMPARE(figures.datagramsLost, expected - received);
    } else {
        // The honest stream, more than enough for a rate had it gone on.
        QVERIFY(figures.totalBytes <= peer.sent);
        QVERIFY(figures.totalBytes >= BandwidthFigures::minimumBytes);
    }
    QVERIFY(figures.lossPercent() >= 0 && figures.lossPercent() <= 100);
    QCOMPARE(figures.outOfOrder, outOfOrder);
    QCOMPARE(figures.samplesBitsPerSecond.size(), peer.reports.size());
}

// A third host that learned the receive port sends data datagrams of its
// own, numbered like the peer's and beyond: only the peer's count.
void TestBandwidthUdpTester::thirdHostInjects()
{
    const int thirdHost = 2;
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    ScriptedUdpBandwidthPeer peer;
    peer.datagrams = dataDatagrams(200, 1500, 1500);
    peer.closeWhenReported = 200 * 1500;
    // The third host's datagrams come first, so that none of the peer's
    // is lost in a full socket buffer.
    peer.sendDelayMs = 1000;
    QVERIFY(TesterUnderTest::listen(lab, peer));
    QUdpSocket injector;
    {
        NetLab::Scope in(lab, thirdHost);
        QVERIFY(injector.bind(QHostAddress::AnyIPv4, 0));
    }
    TesterUnderTest client;
    NetLab::Scope in(lab, TesterUnderTest::clientHost);
    client.start(lab);
    QTRY_VERIFY_WITH_TIMEOUT(peer.requestedPort > 0, quickOutcomeMs);
    const QHostAddress target(lab.address(TesterUnderTest::clientHost));
    int injected = 0;
    for (int i = 0; i < 2000; ++i) {
        if (injector.writeDatagram(ScriptedUdpBandwidthPeer::dataDatagram(i, 1500), target, quint16(peer.requestedPort)) == 1500)
            ++injected;
        if (i % 50 == 0)
            QTest::qWait(1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(client.result.size() + client.failed.size(), 1, quickOutcomeMs);
    QVERIFY(injected > 0);
    const BandwidthFigures &figures = client.tester.figures();
    QCOMPARE(figures.totalBytes, qint64(200 * 1500));
    QCOMPARE(figures.datagramsReceived, 200);
    QCOMPARE(figures.datagramsExpected, 200);
    QCOMPARE(client.result.size(), 1);
}

// The peer checked at a second address on the link: its data leaves from
// that address, the one the client counts data from.
void TestBandwidthUdpTester::peerCheckedAtItsSecondAddress()
{
    const QString second = QStringLiteral("192.0.2.102");
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    QCOMPARE(lab.run(TesterUnderTest::peerHost, QStringLiteral("ip addr add %1/24 dev eth0").arg(second)), 0);
    ServiceHost service(lab, TesterUnderTest::peerHost);
    QVERIFY(service.open());
    TesterUnderTest client;
    NetLab::Scope in(lab, TesterUnderTest::clientHost);
    client.tester.startTest(QHostAddress(second), TesterUnderTest::servicePort);
    QTest::qWait(3500);
    service.end();
    QTRY_COMPARE_WITH_TIMEOUT(client.result.size() + client.failed.size(), 1, quickOutcomeMs);
    QCOMPARE(client.result.size(), 1);
    QVERIFY(client.tester.figures().datagramsReceived > 0);
    QCOMPARE(client.tester.figures().datagramsLost, 0);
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
    QVERIFY2(figures.samplesBitsPerSecond.size() >= 3 && figures.samplesBitsPerSecond.size() <= 5, qPrintable(QString::number(figures.samplesBitsPerSecond.size())));
    QCOMPARE(client.result.first().first().toDouble(), figures.settled.median);
    QVERIFY(figures.means.result > 0);
    QVERIFY(figures.totalBytes >= BandwidthFigures::minimumBytes);
    // A few megabits a second on a clean link: every datagram arrives, in
    // order, but those the client's receive buffer had no room for while a
    // busy machine kept its receive thread waiting.
    QVERIFY(figures.datagramsReceived > 0);
    const qint64 overflowed = ipCounter(link.lab, TesterUnderTest::clientHost, "UdpRcvbufErrors");
    QVERIFY2(figures.datagramsLost <= overflowed,
             qPrintable(QStringLiteral("%1 lost, %2 overflowed").arg(figures.datagramsLost).arg(overflowed)));
    QCOMPARE(figures.outOfOrder, 0);
    QCOMPARE(figures.ticks.size(), figures.samplesBitsPerSecond.size());
    if (overflowed == 0) {
        QCOMPARE(figures.settled.linkLossPercent, 0.0);
        QCOMPARE(figures.settled.probingLossPercent, 0.0);
    }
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

// Each second measured is told with its rate, for a view to show while the
// test runs; stopped by the caller, the test ends at once without an
// outcome, and the service is told to stop sending.
void TestBandwidthUdpTester::ticksThenStopped()
{
    ServiceLab link;
    QSignalSpy ticks(&link.client->tester, &UdpCheckingEnd::ticked);
    QVERIFY2(link.start(), qPrintable(link.lab.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, quickOutcomeMs);
    for (int i = 0; i < ticks.size(); ++i) {
        QCOMPARE(ticks.at(i).at(0).toInt(), i + 1);
        QCOMPARE(ticks.at(i).at(1).toInt(), UdpCheckingEnd::fullSeconds);
        QVERIFY(ticks.at(i).at(2).toDouble() >= 0);
    }
    QVERIFY(ticks.last().at(2).toDouble() > 0);

    link.client->tester.stopTest();
    QTRY_VERIFY_WITH_TIMEOUT(link.capture.contains(QStringLiteral("UdpBandwidthServer"), 4,
                                                   QStringLiteral("Receive stop sending bandwidth data")),
                             quickOutcomeMs);
    const qsizetype told = ticks.size();
    QTest::qWait(1500);
    QCOMPARE(ticks.size(), told);
    QCOMPARE(link.client->result.size() + link.client->failed.size(), 0);
    // Stopping again, or with nothing running, does nothing.
    link.client->tester.stopTest();
}

QTEST_GUILESS_MAIN(TestBandwidthUdpTester)
#include "tst_bandwidthudptester.moc"
