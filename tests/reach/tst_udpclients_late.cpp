#include "EchoPeers.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "reach/UdpClients.h"
#include "reach/UdpServers.h"

#include <QSignalSpy>
#include <QTest>

// An echo that comes only after the run failed: it is left unread and
// causes no second signal.
class TestUdpClientsLate : public QObject
{
    Q_OBJECT

private slots:
    void replyAfterFailureIsIgnored();
};

void TestUdpClientsLate::replyAfterFailureIsIgnored()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    const int prober = 0;
    const int peerHost = 1;
    ProbeRecorder peer;
    QVERIFY(peer.bind(lab, peerHost));

    NetLab::Scope in(lab, prober);
    UdpClients probe;
    QSignalSpy finished(&probe, &UdpClients::connectFinished);
    probe.startConnect(QHostAddress(lab.address(peerHost)));
    QVERIFY(finished.wait(25000));
    QCOMPARE(finished.first().at(1).value<QList<int>>(), QList<int>{UdpServers::echoPort});

    const QList<QNetworkDatagram> probes = peer.probes();
    QCOMPARE(probes.size(), 20);
    for (const QNetworkDatagram &datagram : probes) {
        QCOMPARE(datagram.data(), QByteArray("123"));
        QCOMPARE(datagram.senderPort(), probes.first().senderPort()); // one socket throughout
    }

    QVERIFY(peer.reply(probes.last()));
    QTest::qWait(2500);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(capture.lines("UdpClients", "Receive reply").size(), 0);
    QCOMPARE(peer.probes().size(), 20);

    // The echo still waits in the probe socket's receive queue.
    QByteArray sockets;
    QCOMPARE(lab.run(prober, QStringLiteral("ss -Hunl4 src %1:%2")
                                 .arg(lab.address(prober)).arg(probes.first().senderPort()), &sockets), 0);
    const QStringList fields = QString::fromLatin1(sockets).simplified().split(QLatin1Char(' '));
    QVERIFY2(fields.size() > 1 && fields.at(1).toInt() > 0, sockets.constData());
}

QTEST_GUILESS_MAIN(TestUdpClientsLate)
#include "tst_udpclients_late.moc"
