#include "../reach/ServiceTestClient.h"
#include "harness/LogCapture.h"
#include "reach/ServiceProtocol.h"
#include "reach/TcpServers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <limits>

// The TCP bandwidth exchange served by TcpServers, byte for byte, with one
// test at a time.
class TestBandwidthSender : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exchange_data();
    void exchange();
    void servedRequestSize_data();
    void servedRequestSize();
    void largestRequest();
    void requestWhileBusyIsDropped();
    void clientClosingMidTransferEndsTheTest();
    void finishedClientClosingLeavesRunningTestAlone();
    void repeatedRequestOnOneConnection();

private:
    static bool request(ServiceTestClient &client, qint32 bytes);
    int completeLines() const;

    LogCapture *capture = nullptr;
    TcpServers *service = nullptr;
    QSignalSpy *started = nullptr;
    QSignalSpy *stopped = nullptr;
};

namespace {
const int blockSize = 65536;
const int quietMs = 300;
const int largeBlocks = 1024;  // more than the socket buffers hold

// Checks a long exchange as it streams in, without keeping it.
class ExchangeCheck
{
public:
    explicit ExchangeCheck(int blocks)
        : blockBytes(qint64(blocks) * blockSize),
          block(ServiceTestClient::bandwidthBlock()),
          record(ServiceTestClient::completionRecord(qint32(blockBytes)))
    {
    }

    void feed(const QByteArray &data)
    {
        for (qint64 i = 0; i < data.size() && matches;) {
            const char *expected;
            qint64 length;
            if (position < blockBytes) {
                const qint64 offset = position % blockSize;
                expected = block.constData() + offset;
                length = blockSize - offset;
            } else {
                const qint64 offset = position - blockBytes;
                if (offset >= record.size()) {
                    matches = false;  // bytes after the record
                    break;
                }
                expected = record.constData() + offset;
                length = record.size() - offset;
            }
            length = qMin(length, data.size() - i);
            matches = std::memcmp(data.constData() + i, expected, size_t(length)) == 0;
            position += length;
            i += length;
        }
    }

    bool complete() const { return matches && position == blockBytes + record.size(); }
    bool failed() const { return !matches; }

private:
    qint64 blockBytes;
    QByteArray block;
    QByteArray record;
    qint64 position = 0;
    bool matches = true;
};

bool readWholeExchange(ServiceTestClient &client, int blocks)
{
    ExchangeCheck check(blocks);
    QDeadlineTimer deadline(120000);
    while (!check.complete() && !check.failed() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        check.feed(client.readAll());
    }
    return check.complete();
}
}

void TestBandwidthSender::init()
{
    capture = new LogCapture;
    service = new TcpServers;
    started = new QSignalSpy(service, &TcpServers::startSendingData);
    stopped = new QSignalSpy(service, &TcpServers::stopSendingData);
    QVERIFY(service->startListen().isEmpty());
}

void TestBandwidthSender::cleanup()
{
    delete stopped;
    delete started;
    delete service;
    delete capture;
}

bool TestBandwidthSender::request(ServiceTestClient &client, qint32 bytes)
{
    return client.send(ServiceProtocol::encode(ServiceProtocol::requestBandwidthTest, bytes));
}

int TestBandwidthSender::completeLines() const
{
    return capture->lines(QStringLiteral("BandwidthSender"), QStringLiteral("Send bandwidth to:")).size();
}

void TestBandwidthSender::exchange_data()
{
    QTest::addColumn<qint32>("requested");
    QTest::addColumn<int>("blocks");
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -5 << 1;
    QTest::newRow("most negative") << std::numeric_limits<qint32>::min() << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("one block") << 65536 << 1;
    QTest::newRow("one byte more") << 65537 << 2;
}

void TestBandwidthSender::exchange()
{
    QFETCH(qint32, requested);
    QFETCH(int, blocks);
    ServiceTestClient client;
    QVERIFY(client.openGreeted(8557));
    QVERIFY(request(client, requested));

    const QByteArray expected = ServiceTestClient::bandwidthExchange(blocks);
    QCOMPARE(client.readAtLeast(expected.size()), expected);
    QCOMPARE(client.readFor(quietMs), QByteArray());
    QCOMPARE(started->size(), 1);
    QCOMPARE(started->first().first().toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(stopped->size(), 1);

    QVERIFY(capture->contains(QStringLiteral("TcpServers"), 4,
                              QStringLiteral("Receive bandwidth test request from:127.0.0.1, request size:")
                                  + QString::number(requested)));
    QVERIFY(capture->contains(QStringLiteral("BandwidthSender"), 4, QStringLiteral("Send bandwidth to:127.0.0.1 complete")));
    QCOMPARE(completeLines(), 1);
    // Closing after the test still reaches the sender's slots: the remote
    // close is reported as an error (1), then as the disconnection.
    client.close();
    QTRY_VERIFY(capture->contains(QStringLiteral("BandwidthSender"), 4,
                                  QStringLiteral("client socket disconnected from:127.0.0.1")));
    QCOMPARE(capture->lines(QStringLiteral("BandwidthSender"), QStringLiteral("Send bandwidth error, error NO:1, err:")).size(), 1);
    QCOMPARE(stopped->size(), 3);
}

void TestBandwidthSender::servedRequestSize_data()
{
    QTest::addColumn<qint32>("requested");
    QTest::addColumn<qint32>("served");
    QTest::newRow("largest whole count") << 2147418112 << 2147418112;
    QTest::newRow("one above") << 2147418113 << 2147418112;
    QTest::newRow("int max") << std::numeric_limits<qint32>::max() << 2147418112;
    QTest::newRow("ordinary") << 65537 << 65537;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("negative") << -1 << 0;
    QTest::newRow("int min") << std::numeric_limits<qint32>::min() << 0;
}

void TestBandwidthSender::servedRequestSize()
{
    QFETCH(qint32, requested);
    QFETCH(qint32, served);
    QCOMPARE(TcpServers::servedRequestSize(requested), served);
}

// The largest request is served as 32,767 blocks, and the record carries
// their exact byte count: no counter leaves its range.
void TestBandwidthSender::largestRequest()
{
    ServiceTestClient client;
    QVERIFY(client.openGreeted(8557));
    QVERIFY(request(client, std::numeric_limits<qint32>::max()));
    QVERIFY(readWholeExchange(client, 32767));
    QCOMPARE(client.readFor(quietMs), QByteArray());
}

void TestBandwidthSender::requestWhileBusyIsDropped()
{
    ServiceTestClient first;
    QVERIFY(first.openGreeted(8557));
    first.setReadBufferSize(blockSize);
    QVERIFY(request(first, largeBlocks * blockSize));
    QTRY_COMPARE(started->size(), 1);

    ServiceTestClient second;
    QVERIFY(second.openGreeted(9527));
    QVERIFY(request(second, 1));
    QCOMPARE(second.readFor(quietMs), QByteArray());
    QVERIFY(capture->contains(QStringLiteral("BandwidthSender"), 4,
                              QStringLiteral("Suspended request from:127.0.0.1 while testing")));

    first.setReadBufferSize(0);
    QVERIFY(readWholeExchange(first, largeBlocks));
    QCOMPARE(stopped->size(), 1);

    // The dropped request's connection is still served afterwards.
    QVERIFY(request(second, 1));
    const QByteArray expected = ServiceTestClient::bandwidthExchange(1);
    QCOMPARE(second.readAtLeast(expected.size()), expected);
}

void TestBandwidthSender::clientClosingMidTransferEndsTheTest()
{
    ServiceTestClient leaving;
    QVERIFY(leaving.openGreeted(8557));
    leaving.setReadBufferSize(blockSize);
    QVERIFY(request(leaving, largeBlocks * blockSize));
    QTRY_COMPARE(started->size(), 1);
    QVERIFY(!leaving.readAtLeast(blockSize).isEmpty());
    leaving.close();
    QTRY_VERIFY(capture->contains(QStringLiteral("BandwidthSender"), 4,
                                  QStringLiteral("client socket disconnected from:127.0.0.1")));
    QVERIFY(stopped->size() >= 1);

    ServiceTestClient next;
    QVERIFY(next.openGreeted(8558));
    QVERIFY(request(next, 65537));
    const QByteArray expected = ServiceTestClient::bandwidthExchange(2);
    QCOMPARE(next.readAtLeast(expected.size()), expected);
    QCOMPARE(started->size(), 2);
}

// A connection stays connected to the sender after its test; its closing
// must not end a test that another client is running.
void TestBandwidthSender::finishedClientClosingLeavesRunningTestAlone()
{
    ServiceTestClient finished;
    QVERIFY(finished.openGreeted(8557));
    QVERIFY(request(finished, 1));
    const QByteArray expected = ServiceTestClient::bandwidthExchange(1);
    QCOMPARE(finished.readAtLeast(expected.size()), expected);
    QCOMPARE(stopped->size(), 1);

    ServiceTestClient running;
    QVERIFY(running.openGreeted(8557));
    running.setReadBufferSize(blockSize);
    QVERIFY(request(running, largeBlocks * blockSize));
    QTRY_COMPARE(started->size(), 2);

    finished.close();
    QTRY_VERIFY(capture->contains(QStringLiteral("BandwidthSender"), 4,
                                  QStringLiteral("client socket disconnected from:127.0.0.1")));
    QCOMPARE(stopped->size(), 1);

    running.setReadBufferSize(0);
    QVERIFY(readWholeExchange(running, largeBlocks));
    QCOMPARE(stopped->size(), 2);
}

void TestBandwidthSender::repeatedRequestOnOneConnection()
{
    ServiceTestClient client;
    QVERIFY(client.openGreeted(8557));
    const QByteArray expected = ServiceTestClient::bandwidthExchange(3);
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(request(client, 2 * blockSize + 1));
        QCOMPARE(client.readAtLeast(expected.size()), expected);
        QCOMPARE(client.readFor(quietMs), QByteArray());
        QCOMPARE(stopped->size(), round);
        QCOMPARE(completeLines(), round);
    }
}

QTEST_GUILESS_MAIN(TestBandwidthSender)
#include "tst_bandwidthsender.moc"
