#include "CommandConnection.h"
#include "bandwidth/BandwidthUdpTester.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "harness/LogCapture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <vector>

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

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    int highest = 0;
    const QStringList open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : open)
        highest = qMax(highest, fd.toInt());
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(highest + 64);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        fillers.push_back(fd);

    const bool served = server.startTest(connection.accepted, 9);
    tester.startTest(QHostAddress::LocalHost, 8557);
    QTRY_COMPARE(failed.size(), 1);

    for (int fd : fillers)
        ::close(fd);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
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
