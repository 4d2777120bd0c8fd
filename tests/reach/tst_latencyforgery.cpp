#include "EchoPeers.h"
#include "harness/HostThread.h"
#include "harness/NetLab.h"
#include "harness/UdpForger.h"
#include "reach/LatencyProbe.h"
#include "reach/UdpServers.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QElapsedTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Round trips on a shared medium (as Wi-Fi air is) where a third host sees
// every probe go by and answers it at once from the peer's echo port, while
// the peer's own answers wait in a queue its upload fills, as under a
// bandwidth measurement. Only this program's echo can answer so that the
// answer counts; an older echo's answers still count, marked.
class TestLatencyForgery : public QObject
{
    Q_OBJECT

private slots:
    void forgedAnswersAreNotRoundTrips_data();
    void forgedAnswersAreNotRoundTrips();
};

namespace {
const int checker = 0;
const int peerHost = 1;
const int forgerHost = 2;
const quint16 sinkPort = 9999;
// The peer's sending queue: 2 Mbit/s, up to about 300 ms of data, kept
// full by 2.6 Mbit/s.
const char queueCommand[] = "tc qdisc add dev eth0 root tbf rate 2mbit burst 1600 latency 300ms";
const int fillerDatagram = 1200;
const qint64 fillerBytesPerSecond = 2600000 / 8;
const auto fillerRound = std::chrono::milliseconds(5);
const int fillMs = 2000;
const int probesPerSecond = 3;
const int probes = 15;

// An echo as older instances run it: "123" to every datagram.
class OlderEcho : public QObject
{
public:
    bool listen()
    {
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram probe = socket.receiveDatagram();
                socket.writeDatagram(UdpServers::echoDatagram, probe.senderAddress(), quint16(probe.senderPort()));
            }
        });
        return socket.bind(QHostAddress::AnyIPv4, UdpServers::echoPort);
    }
    QUdpSocket socket;
};

// Fills the peer's sending queue toward the checker until stopped.
void fill(const QString &to, const std::atomic<bool> &stop)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(sinkPort);
    ::inet_pton(AF_INET, to.toLatin1().constData(), &target.sin_addr);
    const QByteArray data(fillerDatagram, 'f');
    // Paced by the clock, so that a late wake-up sends what it owes.
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    while (!stop) {
        for (; sent < clock.elapsed() * fillerBytesPerSecond / 1000; sent += fillerDatagram)
            ::sendto(fd, data.constData(), size_t(data.size()), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&target),
                     sizeof target);
        std::this_thread::sleep_for(fillerRound);
    }
    ::close(fd);
}
}

void TestLatencyForgery::forgedAnswersAreNotRoundTrips_data()
{
    QTest::addColumn<bool>("olderPeer");
    QTest::addColumn<bool>("forging");

    QTest::newRow("this program's echo, a forger on the medium") << false << true;
    QTest::newRow("this program's echo, nobody forging") << false << false;
    QTest::newRow("older echo, a forger on the medium") << true << true;
}

void TestLatencyForgery::forgedAnswersAreNotRoundTrips()
{
    QFETCH(bool, olderPeer);
    QFETCH(bool, forging);
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    QCOMPARE(lab.shareMedium(), 0);
    QCOMPARE(lab.run(peerHost, QLatin1String(queueCommand)), 0);

    // The test's thread stays in the checker, where the probe opens its
    // sockets whenever it needs one.
    NetLab::Scope inChecker(lab, checker);
    UdpServers echo;
    OlderEcho older;
    lab.enter(peerHost);
    const bool listening = olderPeer ? older.listen() : echo.startListen();
    lab.enter(checker);
    QVERIFY(listening);
    QUdpSocket sink;
    QVERIFY(sink.bind(QHostAddress(lab.address(checker)), sinkPort));

    std::atomic<bool> stop{false};
    HostThread filler(lab, peerHost, [&] { fill(lab.address(checker), stop); });
    // Stops the filler however the test ends.
    std::unique_ptr<HostThread, std::function<void(HostThread *)>> stopFilling(&filler, [&stop](HostThread *thread) {
        stop = true;
        thread->join();
    });
    std::unique_ptr<UdpForger> forger;
    if (forging) {
        forger = std::make_unique<UdpForger>(lab, forgerHost, lab.address(peerHost), UdpServers::echoPort,
                                             [] { return UdpServers::echoDatagram; }, 200);
        QVERIFY(forger->isWatching());
    }
    QTest::qWait(fillMs);

    LatencyProbe probe;
    QSignalSpy finished(&probe, &LatencyProbe::finished);
    probe.start(QHostAddress(lab.address(peerHost)), probesPerSecond, probes);
    QVERIFY(finished.wait(probes * 1000 / probesPerSecond + 10000));
    stopFilling.reset();
    const int forgedAnswers = forger ? forger->answers() : 0;
    forger.reset();

    const LatencyFigures f = probe.figures();
    qInfo().noquote() << QStringLiteral("%1 forged answers; %2 of %3 probes answered, median %4 ms (min %5, max %6)%7")
                             .arg(forgedAnswers).arg(f.received).arg(f.sent).arg(f.medianMs, 0, 'f', 1)
                             .arg(f.minMs, 0, 'f', 1).arg(f.maxMs, 0, 'f', 1)
                             .arg(f.olderEcho ? QStringLiteral(", older echo") : QString());
    QCOMPARE(f.sent, probes);
    QVERIFY(f.received > 0);
    if (forging)
        QVERIFY(forgedAnswers >= probes);
    QCOMPARE(f.olderEcho, olderPeer);
    if (!olderPeer) {
        // The queue's wait, not a forger's moment.
        QVERIFY2(f.minMs >= 100, qPrintable(QString::number(f.minMs)));
        QVERIFY(probe.peerReturnsTokens());
    }
}

QTEST_GUILESS_MAIN(TestLatencyForgery)
#include "tst_latencyforgery.moc"
