#include "CommandConnection.h"
#include "bandwidth/BandwidthUdpTester.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "harness/LogCapture.h"
#include "harness/ProcessFootprint.h"

#include <QSignalSpy>
#include <QTest>

// With every descriptor taken, a bandwidth test that needs a thread fails
// as a test, and the process goes on; once descriptors are back, tests run.
class TestDescriptorShortage : public QObject
{
    Q_OBJECT

private slots:
    void threadsNotStartedWithoutDescriptors();
};

void TestDescriptorShortage::threadsNotStartedWithoutDescriptors()
{
    LogCapture capture;
    CommandConnection connection;
    QVERIFY(connection.open());
    UdpBandwidthServer server;
    BandwidthUdpTester tester;
    QSignalSpy failed(&tester, &BandwidthUdpTester::testFailed);

    // First with descriptors to spare: a served test, and a test of a peer
    // that runs nothing. (UBSan's vptr check needs a descriptor of its own
    // the first time it meets a type, so it meets them here.)
    CommandConnection earlier;
    QVERIFY(earlier.open());
    QVERIFY(server.startTest(earlier.accepted, 9));
    QVERIFY(earlier.client.send(ServiceProtocol::stopUdpBandwidthTest + QByteArray(1, '\0')));
    QTRY_VERIFY(capture.contains(QStringLiteral("UdpBandwidthServer"), 4, QStringLiteral("Receive stop sending bandwidth data")));
    tester.startTest(QHostAddress::LocalHost, 8557);
    QTRY_COMPARE(failed.size(), 1);
    failed.clear();

    DescriptorsTaken shortage;
    QVERIFY(shortage.isTaken());

    // Both decide at once; the outcome is told once descriptors are back
    // (the sanitizers' own checks need some).
    const bool served = server.startTest(connection.accepted, 9);
    tester.startTest(QHostAddress::LocalHost, 8557);
    shortage.release();
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(!served);
    QVERIFY(capture.contains(QStringLiteral("UdpBandwidthServer"), 4,
                             QStringLiteral("bandwidth request failed, no descriptor to spare!")));
    QVERIFY(capture.contains(QStringLiteral("BandwidthUdpTester"), 4,
                             QStringLiteral("Start UDP bandwidth test failed! no descriptor to spare")));

    // Descriptors back: the same connection is served.
    QVERIFY(server.startTest(connection.accepted, 9));
    QVERIFY(connection.client.send(ServiceProtocol::stopUdpBandwidthTest + QByteArray(1, '\0')));
    QTRY_VERIFY(capture.contains(QStringLiteral("UdpBandwidthServer"), 4, QStringLiteral("Receive stop sending bandwidth data")));
}

QTEST_GUILESS_MAIN(TestDescriptorShortage)
#include "tst_descriptorshortage.moc"
