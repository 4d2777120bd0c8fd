#include "EchoPeers.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "common/LocalNetwork.h"
#include "reach/UdpClients.h"
#include "reach/UdpServers.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Runs that end without an echo: a peer whose firewall drops UDP (a prober
// with two addresses sends one probe per address and second, 20 from each,
// and gives up after 20 s), and a prober without an address of its own.
class TestUdpClientsDrop : public QObject
{
    Q_OBJECT

private slots:
    void peerDroppingUdpFailsAfterTwentyTicks();
    void noOwnAddressFailsAfterTwentyTicks();
};

void TestUdpClientsDrop::peerDroppingUdpFailsAfterTwentyTicks()
{
    NetLab lab(2, 2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    const int prober = 0;
    const int peerHost = 1;

    UdpServers service;
    QVERIFY(startEchoService(lab, peerHost, service));
    // One counting rule per prober address.
    QString firewall = QStringLiteral("nft add table ip probe"
                                      " && nft add chain ip probe in '{ type filter hook input priority 0; }'");
    for (int link = 0; link < lab.linkCount(); ++link) {
        firewall += QStringLiteral(" && nft add rule ip probe in ip saddr %1 udp dport %2 counter drop")
                        .arg(lab.address(prober, link))
                        .arg(UdpServers::echoPort);
    }
    QByteArray output;
    QVERIFY2(lab.run(peerHost, firewall, &output) == 0, output.constData());

    NetLab::Scope in(lab, prober);
    UdpClients probe;
    QSignalSpy finished(&probe, &UdpClients::connectFinished);
    QElapsedTimer clock;
    clock.start();
    probe.startConnect(QHostAddress(lab.address(peerHost)));

    // Twenty probes, a second apart, before the port counts as unreachable.
    QVERIFY(finished.wait(25000));
    // A coarse one-second timer may fire a little early, never a tick early.
    QVERIFY2(clock.elapsed() > 19000, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(2500); // no probe and no signal after the failure
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<QList<int>>(), QList<int>());
    QCOMPARE(finished.first().at(1).value<QList<int>>(), QList<int>{UdpServers::echoPort});

    const auto lines = capture.lines("UdpClients");
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().text, QStringLiteral("Receive failed"));
    QCOMPARE(lines.first().level, int(LogSystem::MajorMsg));
    QCOMPARE(capture.lines("UdpServers").size(), 0);

    QVERIFY(lab.run(peerHost, QStringLiteral("nft list table ip probe"), &output) == 0);
    for (int link = 0; link < lab.linkCount(); ++link) {
        const QRegularExpression rule(QStringLiteral("ip saddr %1 .* counter packets (\\d+) ")
                                          .arg(QRegularExpression::escape(lab.address(prober, link))));
        const QRegularExpressionMatch match = rule.match(QString::fromLatin1(output));
        QVERIFY2(match.hasMatch(), output.constData());
        QCOMPARE(match.captured(1).toInt(), 20);
    }
}

// Under netns-run only loopback is up: no probe socket at all, and the run
// still ends after 20 ticks.
void TestUdpClientsDrop::noOwnAddressFailsAfterTwentyTicks()
{
    QVERIFY2(localIpv4Addresses().isEmpty(), "needs a namespace with loopback only");
    LogCapture capture;
    UdpClients probe;
    QSignalSpy finished(&probe, &UdpClients::connectFinished);
    probe.startConnect(QHostAddress(QStringLiteral("192.0.2.2")));
    QVERIFY(finished.wait(25000));
    QCOMPARE(finished.first().at(1).value<QList<int>>(), QList<int>{UdpServers::echoPort});
    const auto lines = capture.lines("UdpClients");
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().text, QStringLiteral("Receive failed"));
}

QTEST_GUILESS_MAIN(TestUdpClientsDrop)
#include "tst_udpclients_drop.moc"
