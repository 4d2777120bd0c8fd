#include "service/ServiceTestClient.h"
#include "service/ServiceUnderTest.h"
#include "bandwidth/BandwidthSender.h"
#include "wire/ServiceProtocol.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

// A TCP bandwidth client that stops reading: its test ends after a while
// without progress, and the sender serves the next client.
class TestBandwidthSenderStall : public QObject
{
    Q_OBJECT

private slots:
    void clientThatReadsNothingIsDropped();
};

namespace {
const int blockSize = 65536;
}

void TestBandwidthSenderStall::clientThatReadsNothingIsDropped()
{
    ServiceUnderTest fixture;
    QVERIFY(fixture.service.startListen().isEmpty());

    ServiceTestClient stalled;
    QVERIFY(stalled.openGreeted(8557));
    stalled.setReadBufferSize(blockSize); // and nothing is ever read again
    QVERIFY(stalled.send(ServiceProtocol::encode(ServiceProtocol::requestBandwidthTest, BandwidthSender::maxRequestSize)));
    QTRY_COMPARE(fixture.started.size(), 1);
    QElapsedTimer sinceStart;
    sinceStart.start();

    // The buffers fill within moments; ten seconds without progress end it
    // (a coarse timer may fire a little early).
    QTRY_COMPARE_WITH_TIMEOUT(fixture.stopped.size(), 1, 15000);
    QVERIFY2(sinceStart.elapsed() > 9000, qPrintable(QString::number(sinceStart.elapsed())));
    const auto ended = fixture.capture.lines(QStringLiteral("BandwidthSender"), QStringLiteral("Bandwidth test to 127.0.0.1 ended"));
    QCOMPARE(ended.size(), 1);
    // Its connection and the data waiting in it are released.
    QTRY_COMPARE(fixture.service.findChildren<QTcpSocket *>().size(), 0);

    ServiceTestClient next;
    QVERIFY(next.openGreeted(8558));
    const QByteArray expected = ServiceTestClient::bandwidthExchange(1);
    QVERIFY(next.send(ServiceProtocol::encode(ServiceProtocol::requestBandwidthTest, 1)));
    QCOMPARE(next.readAtLeast(expected.size()), expected);
    QCOMPARE(fixture.started.size(), 2);
    QVERIFY(fixture.capture.lines(QStringLiteral("BandwidthSender"), QStringLiteral("Suspended")).isEmpty());
    QCOMPARE(fixture.stopped.size(), 2);
}

QTEST_GUILESS_MAIN(TestBandwidthSenderStall)
#include "tst_bandwidthsender_stall.moc"
