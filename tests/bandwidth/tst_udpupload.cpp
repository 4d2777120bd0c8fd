#include "ServiceHost.h"
#include "bandwidth/UdpUploadClient.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The upload test from the checking side: against a peer that does not
// know it, and against the real service over a link shaped differently in
// each direction, beside the download measured over the same link.
class TestUdpUpload : public QObject
{
    Q_OBJECT

private slots:
    void olderPeerDoesNotOffer();
    void eachDirectionItsOwnRate();

};

namespace {
const int clientHost = TesterUnderTest::clientHost;
const int peerHost = TesterUnderTest::peerHost;
const quint16 servicePort = TesterUnderTest::servicePort;

// What the receiving host gets shaped to, with a short queue.
bool shapeTowards(NetLab &lab, int host, const char *rate)
{
    return lab.runOutside(QStringLiteral("tc qdisc add dev %1 root tbf rate %2 burst 32kbit latency 50ms")
                              .arg(lab.legName(host), QLatin1String(rate))) == 0;
}
}

// An older peer greets, logs the request it does not know and answers
// nothing: the test says so within a couple of seconds.
void TestUdpUpload::olderPeerDoesNotOffer()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    QTcpServer olderPeer;
    QByteArray asked;
    {
        NetLab::Scope in(lab, peerHost);
        QVERIFY(olderPeer.listen(QHostAddress::AnyIPv4, servicePort));
    }
    connect(&olderPeer, &QTcpServer::newConnection, [&] {
        QTcpSocket *connection = olderPeer.nextPendingConnection();
        connection->write("Tesk reply");
        connect(connection, &QTcpSocket::readyRead, [&asked, connection] { asked += connection->readAll(); });
    });

    NetLab::Scope in(lab, clientHost);
    UdpUploadClient tester;
    QSignalSpy notOffered(&tester, &UdpUploadClient::notOffered);
    QSignalSpy result(&tester, &UdpUploadClient::testResult);
    QSignalSpy failed(&tester, &UdpUploadClient::testFailed);
    QElapsedTimer clock;
    clock.start();
    tester.startTest(QHostAddress(lab.address(peerHost)), servicePort);
    QTRY_COMPARE_WITH_TIMEOUT(notOffered.size(), 1, 5000);
    QVERIFY2(clock.elapsed() < 3500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(asked, QByteArray("Start UDP upload test\0\0\0\0\0", 26));
    QTest::qWait(500);
    QCOMPARE(result.size(), 0);
    QCOMPARE(failed.size(), 0);
}

// 60 Mbit/s toward the checker, 20 Mbit/s toward the peer: each direction
// settles near its own rate (the payload is 1472 of every 1514 bytes on
// the wire, 97.2 %).
void TestUdpUpload::eachDirectionItsOwnRate()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    QVERIFY(shapeTowards(lab, clientHost, "60mbit"));
    QVERIFY(shapeTowards(lab, peerHost, "20mbit"));
    LogCapture capture;
    ServiceHost service(lab, peerHost);
    QVERIFY(service.open());
    NetLab::Scope in(lab, clientHost);
    const QHostAddress peer(lab.address(peerHost));

    BandwidthUdpTester download;
    QSignalSpy downloaded(&download, &BandwidthUdpTester::testResult);
    download.startTest(peer, servicePort);
    QTRY_COMPARE_WITH_TIMEOUT(downloaded.size(), 1, 50000);

    UdpUploadClient upload;
    QSignalSpy uploaded(&upload, &UdpUploadClient::testResult);
    QSignalSpy failed(&upload, &UdpUploadClient::testFailed);
    upload.startTest(peer, servicePort);
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.size() + failed.size(), 1, 50000);
    QCOMPARE(uploaded.size(), 1);

    const double down = downloaded.first().first().toDouble();
    const double up = uploaded.first().first().toDouble();
    qInfo("download %.1f Mbit/s, upload %.1f Mbit/s", down / 1e6, up / 1e6);
    QVERIFY2(down > 0.93 * 60e6 && down < 1.01 * 60e6, qPrintable(QString::number(down)));
    QVERIFY2(up > 0.93 * 20e6 && up < 1.01 * 20e6, qPrintable(QString::number(up)));
    const BandwidthFigures &f = upload.figures();
    QVERIFY2(f.samplesBitsPerSecond.size() >= 38 && f.samplesBitsPerSecond.size() <= 41, qPrintable(QString::number(f.samplesBitsPerSecond.size())));
    QVERIFY2(f.settled.linkLossPercent < 2, qPrintable(QString::number(f.settled.linkLossPercent)));
    // Both receivers read the send times: the peer's reported for the
    // upload, this side's own for the download; a shaped link spaces the
    // datagrams, far under a 40 ms frame.
    qInfo("jitter: download %.3f ms, upload %.3f ms", download.figures().jitterMs, f.jitterMs);
    QVERIFY2(f.jitterMs >= 0 && f.jitterMs < 40, qPrintable(QString::number(f.jitterMs)));
    QVERIFY2(download.figures().jitterMs >= 0 && download.figures().jitterMs < 40,
             qPrintable(QString::number(download.figures().jitterMs)));

    // The peer ended its side on the stop request, with a served-test line.
    QTRY_VERIFY(capture.contains(QStringLiteral("UdpUploadServer"), 4, QStringLiteral("Receive stop UDP upload test")));
}

QTEST_GUILESS_MAIN(TestUdpUpload)
#include "tst_udpupload.moc"
