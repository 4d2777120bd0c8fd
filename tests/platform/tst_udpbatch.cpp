#include "harness/NetLab.h"

#include <UdpBatch.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <vector>

// Batches of datagrams through real sockets: on loopback between two of
// its addresses, and between two lab hosts where a slow queue holds what a
// tiny send buffer lets through.
class TestUdpBatch : public QObject
{
    Q_OBJECT

private slots:
    void burstArrivesInOrder_data();
    void burstArrivesInOrder();
    void receiveTakesWhatArrived_data();
    void receiveTakesWhatArrived();
    void longDatagramCutToItsSlot();
    void silentSocketWaitsThenReturnsNone();
    void refusedSendIsReported();
    void fullSendBufferSendsPartOfTheBatch();
};

namespace {
const quint32 senderIpv4 = 0x7f000002;    // 127.0.0.2
const quint32 receiverIpv4 = 0x7f000001;  // 127.0.0.1

// `count` datagrams of `size` bytes in slots of `size`: the i-th holds its
// number (first + i) big-endian, then bytes that differ from datagram to
// datagram.
std::vector<char> numbered(int count, int size, quint32 first = 0)
{
    std::vector<char> buffer(std::size_t(count) * size);
    for (int i = 0; i < count; ++i) {
        char *datagram = buffer.data() + std::size_t(i) * size;
        qToBigEndian(first + quint32(i), datagram);
        for (int b = 4; b < size; ++b)
            datagram[b] = char((first + i) * 7 + b);
    }
    return buffer;
}

struct Pair {
    QUdpSocket sender;
    QUdpSocket receiver;
    bool bind()
    {
        return sender.bind(QHostAddress(senderIpv4), 0) && receiver.bind(QHostAddress(receiverIpv4), 0);
    }
    int send(const std::vector<char> &buffer, int size, int count)
    {
        return sendUdpBatch(int(sender.socketDescriptor()), buffer.data(), size, size, count, receiverIpv4,
                            receiver.localPort());
    }
};

// Receives until `count` datagrams came or a second passed without one.
int receiveAll(int descriptor, std::vector<char> *buffer, int slotSize, int count, std::vector<UdpBatchDatagram> *got)
{
    buffer->assign(std::size_t(count) * slotSize, 0);
    got->assign(count, {});
    int received = 0;
    while (received < count) {
        const int taken = receiveUdpBatch(descriptor, buffer->data() + std::size_t(received) * slotSize, slotSize,
                                          count - received, got->data() + received, 1000);
        if (taken <= 0)
            break;
        received += taken;
    }
    return received;
}
}

void TestUdpBatch::burstArrivesInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");
    QTest::newRow("one") << 1 << 1472;
    QTest::newRow("ten full frames") << 10 << 1472;
    QTest::newRow("a whole batch") << 64 << 1472;
    QTest::newRow("short datagrams") << 64 << 5;
    QTest::newRow("more than a batch takes") << 100 << 200;
}

void TestUdpBatch::burstArrivesInOrder()
{
    QFETCH(int, count);
    QFETCH(int, size);
    Pair pair;
    QVERIFY(pair.bind());
    const std::vector<char> sent = numbered(count, size);
    // One call takes at most 64; the rest is the caller's next call.
    const int taken = pair.send(sent, size, count);
    QCOMPARE(taken, qMin(count, 64));

    std::vector<char> buffer;
    std::vector<UdpBatchDatagram> got;
    QCOMPARE(receiveAll(int(pair.receiver.socketDescriptor()), &buffer, 2048, taken, &got), taken);
    for (int i = 0; i < taken; ++i) {
        QCOMPARE(got[i].size, size);
        QCOMPARE(got[i].address, senderIpv4);
        QCOMPARE(got[i].port, pair.sender.localPort());
        QCOMPARE(QByteArray(buffer.data() + std::size_t(i) * 2048, size),
                 QByteArray(sent.data() + std::size_t(i) * size, size));
    }
    QVERIFY(!pair.receiver.hasPendingDatagrams());
}

void TestUdpBatch::receiveTakesWhatArrived_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QList<int>>("calls");
    QTest::newRow("fewer than asked") << 5 << 64 << QList<int>{5};
    QTest::newRow("as many as asked") << 64 << 64 << QList<int>{64};
    QTest::newRow("more than asked") << 25 << 10 << QList<int>{10, 10, 5};
    QTest::newRow("more than a batch") << 64 << 100 << QList<int>{64};
}

void TestUdpBatch::receiveTakesWhatArrived()
{
    QFETCH(int, sent);
    QFETCH(int, asked);
    QFETCH(QList<int>, calls);
    Pair pair;
    QVERIFY(pair.bind());
    QCOMPARE(pair.send(numbered(sent, 100), 100, sent), sent);

    std::vector<char> buffer(std::size_t(asked) * 128);
    std::vector<UdpBatchDatagram> got(asked);
    quint32 next = 0;
    for (int expected : calls) {
        QCOMPARE(receiveUdpBatch(int(pair.receiver.socketDescriptor()), buffer.data(), 128, asked, got.data(), 1000),
                 expected);
        for (int i = 0; i < expected; ++i)
            QCOMPARE(qFromBigEndian<quint32>(buffer.data() + std::size_t(i) * 128), next++);
    }
    QCOMPARE(receiveUdpBatch(int(pair.receiver.socketDescriptor()), buffer.data(), 128, asked, got.data(), 0), 0);
}

void TestUdpBatch::longDatagramCutToItsSlot()
{
    Pair pair;
    QVERIFY(pair.bind());
    QCOMPARE(pair.send(numbered(2, 1472, 41), 1472, 2), 2);
    char buffer[2 * 16];
    UdpBatchDatagram got[2];
    QCOMPARE(receiveUdpBatch(int(pair.receiver.socketDescriptor()), buffer, 16, 2, got, 1000), 2);
    // The length is the datagram's own; the slot holds its start.
    QCOMPARE(got[0].size, 1472);
    QCOMPARE(got[1].size, 1472);
    QCOMPARE(qFromBigEndian<quint32>(buffer), 41u);
    QCOMPARE(qFromBigEndian<quint32>(buffer + 16), 42u);
}

void TestUdpBatch::silentSocketWaitsThenReturnsNone()
{
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(receiverIpv4), 0));
    char buffer[4 * 64];
    UdpBatchDatagram got[4];
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(receiveUdpBatch(int(receiver.socketDescriptor()), buffer, 64, 4, got, 200), 0);
    QVERIFY2(waited.elapsed() >= 190, qPrintable(QString::number(waited.elapsed())));
}

// Toward a host without a route: the first datagram is refused and with it
// the batch, and the reason is left in errno.
void TestUdpBatch::refusedSendIsReported()
{
    NetLab lab(1);
    QVERIFY2(lab.isReady(), qPrintable(lab.errorString()));
    QCOMPARE(lab.run(0, QStringLiteral("ip route add unreachable 198.51.100.9/32")), 0);
    NetLab::Scope in(lab, 0);
    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress::AnyIPv4, 0));
    const std::vector<char> sent = numbered(10, 100);
    errno = 0;
    QCOMPARE(sendUdpBatch(int(sender.socketDescriptor()), sent.data(), 100, 100, 10, 0xc6336409, 9), 0);
    QCOMPARE(errno, EHOSTUNREACH);
}

// A send buffer of a few datagrams in front of a queue that lets one frame
// out every 12 ms: the kernel takes the first few of the batch and refuses
// the next. Exactly those it took arrive, numbered from the first on.
void TestUdpBatch::fullSendBufferSendsPartOfTheBatch()
{
    NetLab lab(2);
    QVERIFY2(lab.isReady(), qPrintable(lab.errorString()));
    QCOMPARE(lab.run(0, QStringLiteral("tc qdisc add dev %1 root tbf rate 1mbit burst 1600 latency 10s")
                            .arg(NetLab::interfaceName(0))),
             0);
    QUdpSocket receiver;
    {
        NetLab::Scope in(lab, 1);
        QVERIFY(receiver.bind(QHostAddress(lab.address(1)), 0));
    }
    NetLab::Scope in(lab, 0);
    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress(lab.address(0)), 0));
    // The kernel grants its smallest buffer, a couple of full frames.
    QVERIFY(setUdpBufferSize(int(sender.socketDescriptor()), UdpBuffer::Send, 1) > 0);

    const std::vector<char> sent = numbered(64, 1472);
    errno = 0;
    const int taken = sendUdpBatch(int(sender.socketDescriptor()), sent.data(), 1472, 1472, 64,
                                   QHostAddress(lab.address(1)).toIPv4Address(), receiver.localPort());
    QVERIFY2(taken >= 1 && taken < 64, qPrintable(QString::number(taken)));
    QCOMPARE(errno, EAGAIN);

    std::vector<char> buffer;
    std::vector<UdpBatchDatagram> got;
    QCOMPARE(receiveAll(int(receiver.socketDescriptor()), &buffer, 2048, 64, &got), taken);
    for (int i = 0; i < taken; ++i) {
        QCOMPARE(got[i].address, QHostAddress(lab.address(0)).toIPv4Address());
        QCOMPARE(QByteArray(buffer.data() + std::size_t(i) * 2048, 1472),
                 QByteArray(sent.data() + std::size_t(i) * 1472, 1472));
    }
}

QTEST_GUILESS_MAIN(TestUdpBatch)
#include "tst_udpbatch.moc"
