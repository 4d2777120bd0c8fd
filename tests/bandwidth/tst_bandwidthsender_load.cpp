#include "harness/RawTcpConnection.h"
#include "harness/HostThread.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "harness/ProcessFootprint.h"
#include "wire/ServiceProtocol.h"
#include "service/TcpServers.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>

namespace {
const int client = 0;
const int serviceHost = 1;
const int cancelledTests = 20;
const qint64 readBeforeCancel = 8 * 1024 * 1024;
const int readWaitMs = 20000;
const qint64 memorySlackKiB = 16 * 1024;
const int descriptorSlack = 2;
}

// The largest TCP bandwidth request, cancelled midway by its client again
// and again: every test ends, the next is served, and nothing stays behind.
class TestBandwidthSenderLoad : public QObject
{
    Q_OBJECT

private slots:
    void largestRequestCancelledMidway();
};

void TestBandwidthSenderLoad::largestRequestCancelledMidway()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture(LogSystem::MajorMsg);
    TcpServers service;
    {
        NetLab::Scope in(lab, serviceHost);
        QVERIFY(service.startListen().isEmpty());
    }
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    connect(&service, &TcpServers::startSendingData, this, [&] { ++started; });
    connect(&service, &TcpServers::stopSendingData, this, [&] { ++stopped; });
    const ProcessFootprint before = ProcessFootprint::now();

    const QString serviceAddress = lab.address(serviceHost);
    std::atomic<int> served{0};
    HostThread load(lab, client, [&] {
        for (int i = 0; i < cancelledTests; ++i) {
            RawTcpConnection connection;
            if (!connection.connectTo(serviceAddress, quint16(ServiceProtocol::ports.at(i % ServiceProtocol::ports.size())))
                || connection.read(ServiceProtocol::greeting.size(), readWaitMs) != ServiceProtocol::greeting
                || !connection.send(ServiceProtocol::encode(ServiceProtocol::requestBandwidthTest, BandwidthSender::maxRequestSize)))
                continue;
            if (connection.drain(readBeforeCancel, readWaitMs) == readBeforeCancel)
                ++served;
            const int stopsBefore = stopped;
            if (i % 2)
                connection.reset();
            else
                connection.close();
            // The service ends this test before the next one asks.
            QElapsedTimer clock;
            clock.start();
            while (stopped == stopsBefore && clock.elapsed() < readWaitMs)
                QThread::msleep(5);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(load.isDone(), 110000);
    QTest::qWait(500);
    const ProcessFootprint after = ProcessFootprint::now();

    qInfo("%d requests of %d bytes cancelled after %lld bytes; %d served", cancelledTests, BandwidthSender::maxRequestSize,
          readBeforeCancel, served.load());
    qInfo("before: %s; after: %s", qPrintable(before.toString()), qPrintable(after.toString()));
    QCOMPARE(served.load(), cancelledTests);
    QCOMPARE(started.load(), cancelledTests);
    QVERIFY(stopped.load() >= cancelledTests);
    QVERIFY(capture.lines(QStringLiteral("BandwidthSender"), QStringLiteral("Suspended")).isEmpty());
    QVERIFY2(after.openFiles <= before.openFiles + descriptorSlack, qPrintable(after.toString()));
    QVERIFY2(after.residentKiB <= before.residentKiB + memorySlackKiB, qPrintable(after.toString()));
}

QTEST_GUILESS_MAIN(TestBandwidthSenderLoad)
#include "tst_bandwidthsender_load.moc"
