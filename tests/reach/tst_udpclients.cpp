#include "EchoPeers.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "reach/UdpClients.h"
#include "reach/UdpServers.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const int prober = 0;
const int peerHost = 1;
const int replyWaitMs = 5000;
// Two and a half probe intervals: long enough for a stray probe or signal.
const int settleMs = 2500;
const QList<int> echoPortOnly = {UdpServers::echoPort};
}

// The UDP probe against peers that answer at once; the 20-second failure
// has its own executables.
class TestUdpClients : public QObject
{
    Q_OBJECT

private slots:
    void echoServiceAnswersBothAddresses();
    void onlyThePeersEchoPortCounts();
    void restartDuringRunReportsOnlyTheNewRun();
    void unboundSocketStillProbes();
};

// Both hosts sit on two links; the prober sends its first two probes, one
// from each address, at once, and the first echo ends the run.
void TestUdpClients::echoServiceAnswersBothAddresses()
{
    NetLab lab(2, 2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    UdpServers service;
    QVERIFY(startEchoService(lab, peerHost, service));

    NetLab::Scope in(lab, prober);
    UdpClients probe;
    QSignalSpy finished(&probe, &UdpClients::connectFinished);
    probe.startConnect(QHostAddress(lab.address(peerHost)));
    QVERIFY(finished.wait(replyWaitMs));
    QTest::qWait(settleMs);

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<QList<int>>(), echoPortOnly);
    QCOMPARE(finished.first().at(1).value<QList<int>>(), QList<int>());
    const auto replyLines = capture.lines("UdpClients");
    QCOMPARE(replyLines.size(), 1);
    QCOMPARE(replyLines.first().text, QStringLiteral("Receive reply, port:6970"));
    QCOMPARE(replyLines.first().level, int(LogSystem::MajorMsg));

    // One probe from each address, none after the reply.
    QStringList answered;
    for (const LogCapture::Line &line : capture.lines("UdpServers"))
        answered.append(line.text);
    answered.sort();
    QCOMPARE(answered, (QStringList{QStringLiteral("receive data and send data to:") + lab.address(prober, 0),
                                    QStringLiteral("receive data and send data to:") + lab.address(prober, 1)}));
}

// A datagram from another host, or from another port of the peer, is not
// the echo; the peer's echo port answering is.
void TestUdpClients::onlyThePeersEchoPortCounts()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    const int stranger = 2;
    ProbeRecorder peer;
    QVERIFY(peer.bind(lab, peerHost));
    ProbeRecorder strangerEcho;
    QVERIFY(strangerEcho.bind(lab, stranger));
    QUdpSocket peerOtherPort;
    {
        NetLab::Scope in(lab, peerHost);
        QVERIFY(peerOtherPort.bind(QHostAddress::AnyIPv4, 0));
    }

    NetLab::Scope in(lab, prober);
    UdpClients probe;
    QSignalSpy finished(&probe, &UdpClients::connectFinished);
    probe.startConnect(QHostAddress(lab.address(peerHost)));
    QTRY_VERIFY_WITH_TIMEOUT(!peer.probes().isEmpty(), replyWaitMs);
    const QNetworkDatagram first = peer.probes().first();
    QCOMPARE(first.data(), QByteArray("123"));
    QCOMPARE(first.senderAddress().toString(), lab.address(prober));

    QVERIFY(strangerEcho.reply(first));
    QCOMPARE(peerOtherPort.writeDatagram("123", first.senderAddress(), quint16(first.senderPort())), qint64(3));
    QTest::qWait(settleMs);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(capture.lines("UdpClients").size(), 0);

    QVERIFY(peer.reply(first));
    QVERIFY(finished.wait(replyWaitMs));
    QCOMPARE(finished.first().at(0).value<QList<int>>(), echoPortOnly);
}

// A second start while the first run waits drops the first run: its peer
// gets no more probes, and only the second run reports.
void TestUdpClients::restartDuringRunReportsOnlyTheNewRun()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    const int answeringHost = 2;
    ProbeRecorder silentPeer;
    QVERIFY(silentPeer.bind(lab, peerHost));
    UdpServers service;
    QVERIFY(startEchoService(lab, answeringHost, service));

    NetLab::Scope in(lab, prober);
    UdpClients probe;
    QSignalSpy finished(&probe, &UdpClients::connectFinished);
    probe.startConnect(QHostAddress(lab.address(peerHost)));
    QTRY_VERIFY_WITH_TIMEOUT(silentPeer.probes().size() >= 2, replyWaitMs);

    probe.startConnect(QHostAddress(lab.address(answeringHost)));
    QVERIFY(finished.wait(replyWaitMs));
    const int probesOfFirstRun = silentPeer.probes().size();
    QTest::qWait(settleMs);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<QList<int>>(), echoPortOnly);
    QCOMPARE(silentPeer.probes().size(), probesOfFirstRun);
}

// With every ephemeral port taken the probe socket cannot be bound: the
// failure is logged, and the socket still probes once ports are free again.
void TestUdpClients::unboundSocketStillProbes()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    UdpServers service;
    QVERIFY(startEchoService(lab, peerHost, service));
    QByteArray output;
    QVERIFY2(lab.run(prober, QStringLiteral("sysctl -qw net.ipv4.ip_local_port_range='40000 40001'"), &output) == 0,
             output.constData());

    NetLab::Scope in(lab, prober);
    QUdpSocket blockers[2];
    for (int i = 0; i < 2; ++i)
        QVERIFY(blockers[i].bind(QHostAddress::AnyIPv4, quint16(40000 + i), QUdpSocket::DontShareAddress));
    UdpClients probe;
    QSignalSpy finished(&probe, &UdpClients::connectFinished);
    probe.startConnect(QHostAddress(lab.address(peerHost)));
    const auto bindLines = capture.lines("UdpClients", "bind udp socket fail: ");
    QCOMPARE(bindLines.size(), 1);
    QVERIFY2(bindLines.first().text.endsWith(QStringLiteral(" (%1)").arg(lab.address(prober))),
             qPrintable(bindLines.first().text));
    QCOMPARE(bindLines.first().level, int(LogSystem::MajorMsg));

    for (QUdpSocket &blocker : blockers)
        blocker.close();
    QVERIFY(finished.wait(replyWaitMs));
    QCOMPARE(finished.first().at(0).value<QList<int>>(), echoPortOnly);
}

QTEST_GUILESS_MAIN(TestUdpClients)
#include "tst_udpclients.moc"
