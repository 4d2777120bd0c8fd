#include "service/ServiceTestClient.h"
#include "service/ServiceUnderTest.h"
#include "bandwidth/BandwidthSender.h"
#include "wire/ServiceProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QUdpSocket>

#include <cstring>
#include <limits>
#include <memory>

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
    void testedConnectionHandedOverAndReleased();

private:
    static bool request(ServiceTestClient &client, qint32 bytes);
    // Requests `bytes` and receives exactly the exchange of `blocks` blocks.
    static bool served(ServiceTestClient &client, qint32 bytes, int blocks);
    // Starts a test larger than the socket buffers and reads it slowly, so
    // that it keeps running.
    static bool startHeldTest(ServiceTestClient &client);
    bool senderLogged(const QString &text) const;
    int completeLines() const;

    std::unique_ptr<ServiceUnderTest> fixture;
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
    // 2 GiB take about a minute in a sanitizer build beside other tests.
    QDeadlineTimer deadline(240000);
    while (!check.complete() && !check.failed() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        check.feed(client.readAll());
    }
    return check.complete();
}
}

void TestBandwidthSender::init()
{
    fixture = std::make_unique<ServiceUnderTest>();
    QVERIFY(fixture->service.startListen().isEmpty());
}

void TestBandwidthSender::cleanup()
{
    fixture.reset();
}

bool TestBandwidthSender::request(ServiceTestClient &client, qint32 bytes)
{
    return client.send(ServiceProtocol::encode(ServiceProtocol::requestBandwidthTest, bytes));
}

bool TestBandwidthSender::served(ServiceTestClient &client, qint32 bytes, int blocks)
{
    const QByteArray expected = ServiceTestClient::bandwidthExchange(blocks);
    return request(client, bytes) && client.readAtLeast(expected.size()) == expected;
}

bool TestBandwidthSender::startHeldTest(ServiceTestClient &client)
{
    if (!client.openGreeted(8557))
        return false;
    client.setReadBufferSize(blockSize);
    return request(client, largeBlocks * blockSize);
}

bool TestBandwidthSender::senderLogged(const QString &text) const
{
    return fixture->capture.contains(QStringLiteral("BandwidthSender"), 4, text);
}

int TestBandwidthSender::completeLines() const
{
    return fixture->capture.lines(QStringLiteral("BandwidthSender"), QStringLiteral("Send bandwidth to:")).size();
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
    QCOMPARE(fixture->started.size(), 1);
    QCOMPARE(fixture->started.first().first().toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(fixture->stopped.size(), 1);

    QVERIFY(fixture->capture.contains(QStringLiteral("TcpServers"), 4,
                                      QStringLiteral("Receive bandwidth test request from:127.0.0.1, request size:")
                                          + QString::number(requested)));
    QVERIFY(senderLogged(QStringLiteral("Send bandwidth to:127.0.0.1 complete")));
    QCOMPARE(completeLines(), 1);
    // Closing after the test still reaches the sender's slots: the remote
    // close is reported as an error (1), then as the disconnection.
    client.close();
    QTRY_VERIFY(senderLogged(QStringLiteral("client socket disconnected from:127.0.0.1")));
    const QString remoteClosed = QStringLiteral("Send bandwidth error, error NO:1, err:");
    QCOMPARE(fixture->capture.lines(QStringLiteral("BandwidthSender"), remoteClosed).size(), 1);
    QCOMPARE(fixture->stopped.size(), 3);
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
    QCOMPARE(BandwidthSender::servedRequestSize(requested), served);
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
    QVERIFY(startHeldTest(first));
    QTRY_COMPARE(fixture->started.size(), 1);

    ServiceTestClient second;
    QVERIFY(second.openGreeted(9527));
    QVERIFY(request(second, 1));
    QCOMPARE(second.readFor(quietMs), QByteArray());
    QVERIFY(senderLogged(QStringLiteral("Suspended request from:127.0.0.1 while testing")));

    first.setReadBufferSize(0);
    QVERIFY(readWholeExchange(first, largeBlocks));
    QCOMPARE(fixture->stopped.size(), 1);

    // The dropped request's connection is still served afterwards.
    QVERIFY(served(second, 1, 1));
}

void TestBandwidthSender::clientClosingMidTransferEndsTheTest()
{
    ServiceTestClient leaving;
    QVERIFY(startHeldTest(leaving));
    QTRY_COMPARE(fixture->started.size(), 1);
    QVERIFY(!leaving.readAtLeast(blockSize).isEmpty());
    leaving.close();
    QTRY_VERIFY(senderLogged(QStringLiteral("client socket disconnected from:127.0.0.1")));
    QVERIFY(fixture->stopped.size() >= 1);

    ServiceTestClient next;
    QVERIFY(next.openGreeted(8558));
    QVERIFY(served(next, 65537, 2));
    QCOMPARE(fixture->started.size(), 2);
}

// A connection stays connected to the sender after its test; its closing
// must not end a test that another client is running.
void TestBandwidthSender::finishedClientClosingLeavesRunningTestAlone()
{
    ServiceTestClient finished;
    QVERIFY(finished.openGreeted(8557));
    QVERIFY(served(finished, 1, 1));
    QCOMPARE(fixture->stopped.size(), 1);

    ServiceTestClient running;
    QVERIFY(startHeldTest(running));
    QTRY_COMPARE(fixture->started.size(), 2);

    finished.close();
    QTRY_VERIFY(senderLogged(QStringLiteral("client socket disconnected from:127.0.0.1")));
    QCOMPARE(fixture->stopped.size(), 1);

    running.setReadBufferSize(0);
    QVERIFY(readWholeExchange(running, largeBlocks));
    QCOMPARE(fixture->stopped.size(), 2);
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
        QCOMPARE(fixture->stopped.size(), round);
        QCOMPARE(completeLines(), round);
    }
}

// A connection under test that is then handed over to the UDP bandwidth
// server is released by that server while a block still waits on it, and
// goes without its disconnection reaching the sender; the sender must not
// stay busy with a connection that is gone.
void TestBandwidthSender::testedConnectionHandedOverAndReleased()
{
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    ServiceTestClient client;
    QVERIFY(startHeldTest(client));
    QTRY_COMPARE(fixture->started.size(), 1);
    QTest::qWait(1000);  // until the socket buffers are full and a block waits
    QVERIFY(client.send(ServiceProtocol::encode(ServiceProtocol::startUdpBandwidthTest, receiver.localPort())));
    QTRY_COMPARE(fixture->started.size(), 2);
    QVERIFY(client.send(ServiceProtocol::stopUdpBandwidthTest + QByteArray(1, '\0')));
    QTRY_VERIFY(fixture->capture.contains(QStringLiteral("UdpBandwidthServer"), 4,
                                          QStringLiteral("Receive stop sending bandwidth data")));
    QTest::qWait(quietMs);

    ServiceTestClient next;
    QVERIFY(next.openGreeted(8558));
    QVERIFY(served(next, 1, 1));
    QVERIFY(fixture->capture.lines(QStringLiteral("BandwidthSender"), QStringLiteral("Suspended")).isEmpty());
}

QTEST_GUILESS_MAIN(TestBandwidthSender)
#include "tst_bandwidthsender.moc"
