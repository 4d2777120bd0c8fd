#include "ServiceHost.h"
#include "bandwidth/BandwidthUdpTester.h"

#include <QSignalSpy>
#include <QTest>

// The loss split on a real link: datagrams dropped at random in transit
// (as Wi-Fi loses them) read as the link's loss, however the rate control
// backs off; a clean link held to its rate by a queue loses only what the
// measurement sent above it.
class TestBandwidthUdpTesterRandomLoss : public QObject
{
    Q_OBJECT

private slots:
    void lossSplit_data();
    void lossSplit();
};

namespace {
const int clientHost = TesterUnderTest::clientHost;
const int peerHost = TesterUnderTest::peerHost;
const quint16 servicePort = TesterUnderTest::servicePort;
const int lengthSeconds = 20;
}

void TestBandwidthUdpTesterRandomLoss::lossSplit_data()
{
    // On the way to the checker: a queueing discipline, or a rule of its
    // firewall.
    QTest::addColumn<QString>("qdisc");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("linkLoses");
    QTest::newRow("30 % lost at random") << "" << "in meta l4proto udp numgen random mod 100 0-29 drop" << true;
    QTest::newRow("a clean 20 Mbit/s link") << "tbf rate 20mbit burst 32kbit latency 50ms" << "" << false;
}

void TestBandwidthUdpTesterRandomLoss::lossSplit()
{
    QFETCH(QString, qdisc);
    QFETCH(QString, rule);
    QFETCH(bool, linkLoses);
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    if (!qdisc.isEmpty())
        QCOMPARE(lab.runOutside(QStringLiteral("tc qdisc add dev %1 root %2").arg(lab.legName(clientHost), qdisc)), 0);
    if (!rule.isEmpty())
        QCOMPARE(lab.firewall(clientHost, {rule}), 0);
    ServiceHost service(lab, peerHost);
    QVERIFY(service.open());
    NetLab::Scope in(lab, clientHost);

    BandwidthUdpTester tester;
    tester.setLengthSeconds(lengthSeconds);
    QSignalSpy result(&tester, &BandwidthUdpTester::testResult);
    QSignalSpy failed(&tester, &BandwidthUdpTester::testFailed);
    tester.startTest(QHostAddress(lab.address(peerHost)), servicePort);
    QTRY_COMPARE_WITH_TIMEOUT(result.size() + failed.size(), 1, (lengthSeconds + 15) * 1000);
    const BandwidthFigures &f = tester.figures();
    qInfo("loss on the link %.1f %%, from probing %.1f %%, in all %.1f %%; settled %.2f Mbit/s",
          f.settled.linkLossPercent, f.settled.probingLossPercent, f.lossPercent(), f.settled.median / 1e6);
    QCOMPARE(result.size(), 1);
    if (linkLoses) {
        QVERIFY2(f.settled.linkLossPercent >= 20 && f.settled.linkLossPercent <= 40,
                 qPrintable(QString::number(f.settled.linkLossPercent)));
        QVERIFY2(f.settled.probingLossPercent < 10, qPrintable(QString::number(f.settled.probingLossPercent)));
    } else {
        // The queue's own hiccups cost a little of what the link carries
        // (0.8 to 2.4 % in runs here); the probing's loss is most of it.
        QVERIFY2(f.settled.linkLossPercent < 5, qPrintable(QString::number(f.settled.linkLossPercent)));
        QVERIFY2(f.settled.probingLossPercent > 2 * f.settled.linkLossPercent,
                 qPrintable(QString::number(f.settled.probingLossPercent)));
    }
}

QTEST_GUILESS_MAIN(TestBandwidthUdpTesterRandomLoss)
#include "tst_bandwidthudptester_randomloss.moc"
