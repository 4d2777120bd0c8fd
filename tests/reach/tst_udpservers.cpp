#include "EchoPeers.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "common/LogThrottle.h"
#include "wire/ServiceProtocol.h"
#include "service/TcpServers.h"
#include "reach/UdpClients.h"
#include "service/ServiceTestClient.h"

#include <SimpleFileLogger.h>

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {
const int client = 0;
const int serviceHost = 1;
const int replyWaitMs = 5000;
// A second address of the service host on the same link, as a laptop on
// cable and Wi-Fi, or an address added by hand, would have.
const QString secondAddress = QStringLiteral("192.0.2.102");

bool addSecondAddress(NetLab &lab, int host)
{
    return lab.run(host, QStringLiteral("ip addr add %1/24 dev %2").arg(secondAddress, NetLab::interfaceName(0))) == 0;
}

// Sends small datagrams from `host` to the echo port as fast as it can,
// on a thread of its own, until stopped or for at most maxFloodMs.
class Flooder
{
public:
    static constexpr int maxFloodMs = 4000;

    Flooder(NetLab &lab, int host, const QString &target)
        : thread([this, &lab, host, target] { flood(lab, host, target); })
    {
    }
    ~Flooder() { stop(); }
    void stop()
    {
        stopped = true;
        if (thread.joinable())
            thread.join();
    }
    bool flooding() const { return !stopped && !ranOut; }
    long sent() const { return count; }

private:
    void flood(NetLab &lab, int host, const QString &target)
    {
        lab.enter(host);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(UdpServers::echoPort);
        ::inet_pton(AF_INET, target.toLatin1().constData(), &to.sin_addr);
        QElapsedTimer clock;
        clock.start();
        while (!stopped && clock.elapsed() < maxFloodMs) {
            for (int i = 0; i < 256; ++i) {
                if (::sendto(fd, "flood", 5, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) == 5)
                    ++count;
            }
        }
        ranOut = !stopped;
        ::close(fd);
        lab.leave();
    }

    std::atomic<bool> stopped{false};
    std::atomic<bool> ranOut{false};
    std::atomic<long> count{0};
    std::thread thread;
};
}

// The UDP echo service: every datagram, whatever it holds, is answered with
// "123" at its source address and port, to sources on its subnets and
// within its budgets.
class TestUdpServers : public QObject
{
    Q_OBJECT

private slots:
    void answersAtSourcePort_data();
    void answersAtSourcePort();
    void loopProneSourcesGetNoAnswer_data();
    void loopProneSourcesGetNoAnswer();
    void answersSocat_data();
    void answersSocat();
    void portTakenByAnotherProgram();
    void answersFromAddressProbed_data();
    void answersFromAddressProbed();
    void probeOfSecondAddressPasses();
    void burstFromOneSourceGetsItsShare();
    void offSubnetSourceGetsNoAnswer();
    void forgedSourcesGetAtMostTheBudget();
    void floodLeavesEventLoopFree();
    void answersAfterEachFlood();
};

void TestUdpServers::answersAtSourcePort_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("the probe") << QByteArray("123");
    QTest::newRow("text") << QByteArray("hello, echo");
    QTest::newRow("binary with 0x00") << QByteArray("\0\x01\xff\0", 4);
    QTest::newRow("1400 bytes") << QByteArray(1400, 'x');
}

void TestUdpServers::answersAtSourcePort()
{
    QFETCH(QByteArray, datagram);

    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    UdpServers service;
    QVERIFY(startEchoService(lab, serviceHost, service));

    // Two senders on one host: each answer goes back to its own source port.
    QUdpSocket first;
    QUdpSocket second;
    {
        NetLab::Scope in(lab, client);
        QVERIFY(first.bind(QHostAddress(lab.address(client)), 0));
        QVERIFY(second.bind(QHostAddress(lab.address(client)), 0));
    }
    const QHostAddress service4(lab.address(serviceHost));
    for (QUdpSocket *sender : {&first, &second}) {
        // The service answers on this thread's event loop: wait by spinning it.
        QSignalSpy readyRead(sender, &QUdpSocket::readyRead);
        QCOMPARE(sender->writeDatagram(datagram, service4, UdpServers::echoPort), qint64(datagram.size()));
        QVERIFY(readyRead.wait(replyWaitMs));
        const QNetworkDatagram reply = sender->receiveDatagram();
        QCOMPARE(reply.data(), QByteArray("123"));
        QCOMPARE(reply.senderAddress(), service4);
        QCOMPARE(reply.senderPort(), int(UdpServers::echoPort));
        QVERIFY(!sender->hasPendingDatagrams());
    }

    const auto lines = capture.lines("UdpServers");
    QCOMPARE(lines.size(), 2);
    for (const LogCapture::Line &line : lines) {
        QCOMPARE(line.level, int(LogSystem::MajorMsg));
        QCOMPARE(line.text, QStringLiteral("receive data and send data to:") + lab.address(client));
    }
}

void TestUdpServers::loopProneSourcesGetNoAnswer_data()
{
    QTest::addColumn<int>("sourcePort");
    QTest::newRow("another echo service") << int(UdpServers::echoPort);
    QTest::newRow("echo (7)") << 7;
    QTest::newRow("chargen (19)") << 19;
    QTest::newRow("last privileged port") << 1023;
}

// Answering another echoing service would make the two bounce datagrams
// between them for ever.
void TestUdpServers::loopProneSourcesGetNoAnswer()
{
    QFETCH(int, sourcePort);

    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    UdpServers service;
    QVERIFY(startEchoService(lab, serviceHost, service));
    QUdpSocket sender;
    {
        NetLab::Scope in(lab, client);
        QVERIFY(sender.bind(QHostAddress(lab.address(client)), quint16(sourcePort)));
    }
    QSignalSpy readyRead(&sender, &QUdpSocket::readyRead);
    QCOMPARE(sender.writeDatagram("123", QHostAddress(lab.address(serviceHost)), UdpServers::echoPort), qint64(3));
    QVERIFY(!readyRead.wait(1500));
    QCOMPARE(capture.lines("UdpServers").size(), 0);
}

void TestUdpServers::answersSocat_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("text") << QByteArray("anything at all\n");
    QTest::newRow("binary") << QByteArray("\x7f\0\x80\xfe", 4);
}

// A foreign client in another namespace gets "123" back, whatever it sends.
void TestUdpServers::answersSocat()
{
    QFETCH(QByteArray, input);

    NetLab lab(2);
    NETLAB_VERIFY(lab);
    UdpServers service;
    QVERIFY(startEchoService(lab, serviceHost, service));

    QProcess socat;
    socat.start(QStringLiteral("nsenter"),
                {QStringLiteral("--net=") + lab.namespacePath(client), QStringLiteral("socat"), QStringLiteral("-t"),
                 QStringLiteral("2"), QStringLiteral("-"),
                 QStringLiteral("UDP4:%1:%2").arg(lab.address(serviceHost)).arg(UdpServers::echoPort)});
    QVERIFY(socat.waitForStarted());
    socat.write(input);
    socat.closeWriteChannel();
    QSignalSpy finished(&socat, &QProcess::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(socat.exitCode(), 0);
    QCOMPARE(socat.readAllStandardOutput(), QByteArray("123"));
}

void TestUdpServers::portTakenByAnotherProgram()
{
    NetLab lab(1);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    NetLab::Scope in(lab, 0);
    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress::AnyIPv4, UdpServers::echoPort, QUdpSocket::DontShareAddress));
    UdpServers service;
    QVERIFY(!service.startListen());
    QCOMPARE(capture.lines("UdpServers").size(), 0);
}

void TestUdpServers::answersFromAddressProbed_data()
{
    QTest::addColumn<bool>("probeSecondAddress");
    QTest::newRow("first address") << false;
    QTest::newRow("second address on the same link") << true;
}

// The kernel would pick the link's first address as the source of every
// answer; a prober that accepts only the address it probed would miss it.
void TestUdpServers::answersFromAddressProbed()
{
    QFETCH(bool, probeSecondAddress);
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    QVERIFY(addSecondAddress(lab, serviceHost));
    UdpServers service;
    QVERIFY(startEchoService(lab, serviceHost, service));

    const QHostAddress target(probeSecondAddress ? secondAddress : lab.address(serviceHost));
    QUdpSocket sender;
    {
        NetLab::Scope in(lab, client);
        QVERIFY(sender.bind(QHostAddress(lab.address(client)), 0));
    }
    QSignalSpy readyRead(&sender, &QUdpSocket::readyRead);
    QCOMPARE(sender.writeDatagram(UdpServers::echoDatagram, target, UdpServers::echoPort), qint64(3));
    QVERIFY(readyRead.wait(replyWaitMs));
    const QNetworkDatagram reply = sender.receiveDatagram();
    QCOMPARE(reply.data(), QByteArray("123"));
    QCOMPARE(reply.senderAddress(), target);
    QCOMPARE(reply.senderPort(), int(UdpServers::echoPort));
}

void TestUdpServers::probeOfSecondAddressPasses()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    QVERIFY(addSecondAddress(lab, serviceHost));
    UdpServers service;
    QVERIFY(startEchoService(lab, serviceHost, service));

    UdpClients probe;
    QSignalSpy finished(&probe, &UdpClients::connectFinished);
    {
        NetLab::Scope in(lab, client);
        probe.startConnect(QHostAddress(secondAddress));
    }
    QVERIFY(finished.wait(replyWaitMs));
    QCOMPARE(finished.first().at(0).value<QList<int>>(), QList<int>{UdpServers::echoPort});
}

// More datagrams than one turn of the event loop handles: every one is
// answered.
namespace {
// Answers read from `socket` until `ms` have passed.
int answersWithin(QUdpSocket &socket, int ms)
{
    int answers = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QTest::qWait(20);
        while (socket.hasPendingDatagrams()) {
            socket.receiveDatagram();
            ++answers;
        }
    }
    return answers;
}
}

// A burst from one address gets that address's share of answers; another
// address is answered all the same.
void TestUdpServers::burstFromOneSourceGetsItsShare()
{
    const int burst = 100;
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    QCOMPARE(lab.run(client, QStringLiteral("ip addr add 192.0.2.150/24 dev eth0")), 0);
    UdpServers service;
    QVERIFY(startEchoService(lab, serviceHost, service));
    QUdpSocket sender;
    QUdpSocket other;
    {
        NetLab::Scope in(lab, client);
        QVERIFY(sender.bind(QHostAddress(lab.address(client)), 0));
        QVERIFY(other.bind(QHostAddress(QStringLiteral("192.0.2.150")), 0));
    }
    const QHostAddress service4(lab.address(serviceHost));
    for (int i = 0; i < burst; ++i)
        QCOMPARE(sender.writeDatagram("x", service4, UdpServers::echoPort), qint64(1));
    QCOMPARE(other.writeDatagram("123", service4, UdpServers::echoPort), qint64(3));
    const int answers = answersWithin(sender, 500);
    // Five at once, and one more for each fifth of a second gone by.
    QVERIFY2(answers >= 5 && answers <= 8, qPrintable(QString::number(answers)));
    QCOMPARE(answersWithin(other, 200), 1);
}

// A source outside the service host's subnets is not answered, though a
// route leads to it.
void TestUdpServers::offSubnetSourceGetsNoAnswer()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    QCOMPARE(lab.run(client, QStringLiteral("ip addr add 10.9.9.9/32 dev eth0")), 0);
    QCOMPARE(lab.run(serviceHost, QStringLiteral("ip route add 10.9.9.9/32 dev eth0")), 0);
    UdpServers service;
    QVERIFY(startEchoService(lab, serviceHost, service));
    QUdpSocket far;
    QUdpSocket near;
    {
        NetLab::Scope in(lab, client);
        QVERIFY(far.bind(QHostAddress(QStringLiteral("10.9.9.9")), 0));
        QVERIFY(near.bind(QHostAddress(lab.address(client)), 0));
    }
    const QHostAddress service4(lab.address(serviceHost));
    QCOMPARE(far.writeDatagram("123", service4, UdpServers::echoPort), qint64(3));
    QCOMPARE(near.writeDatagram("123", service4, UdpServers::echoPort), qint64(3));
    QCOMPARE(answersWithin(near, 1000), 1);
    QCOMPARE(answersWithin(far, 500), 0);
}

// Forged sources across the subnet, each asking a few times: together they
// get no more than the global budget (a burst of 20, then 50 a second).
void TestUdpServers::forgedSourcesGetAtMostTheBudget()
{
    const int sources = 40;
    const int each = 10;
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    QString addresses;
    for (int i = 0; i < sources; ++i)
        addresses += QStringLiteral("ip addr add 192.0.2.%1/24 dev eth0; ").arg(160 + i);
    QCOMPARE(lab.run(client, addresses), 0);
    UdpServers service;
    QVERIFY(startEchoService(lab, serviceHost, service));
    std::vector<std::unique_ptr<QUdpSocket>> senders;
    {
        NetLab::Scope in(lab, client);
        for (int i = 0; i < sources; ++i) {
            senders.push_back(std::make_unique<QUdpSocket>());
            QVERIFY(senders.back()->bind(QHostAddress(QStringLiteral("192.0.2.%1").arg(160 + i)), 0));
        }
    }
    const QHostAddress service4(lab.address(serviceHost));
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < each; ++round) {
        for (auto &sender : senders)
            sender->writeDatagram("123", service4, UdpServers::echoPort);
        QTest::qWait(10);
    }
    QTest::qWait(300);
    int answers = 0;
    for (auto &sender : senders) {
        while (sender->hasPendingDatagrams()) {
            sender->receiveDatagram();
            ++answers;
        }
    }
    const qint64 elapsedMs = clock.elapsed();
    qInfo("%d requests from %d addresses in %lld ms: %d answers", sources * each, sources, elapsedMs, answers);
    QVERIFY2(answers >= 20 && answers <= 20 + int(50 * elapsedMs / 1000) + 2, qPrintable(QString::number(answers)));
}

// While datagrams pour in faster than they can be answered, the rest of
// the program still gets its turns: a TCP client is greeted during the
// flood.
void TestUdpServers::floodLeavesEventLoopFree()
{
    const int flooders = 3;
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    // The program's own logger: writing the lines is part of the cost of
    // each datagram.
    QTemporaryDir logDir;
    SimpleFileLogger fileLogger(logDir.filePath(QStringLiteral("flood.log")), false);
    LogSystem *system = LogSystem::getSysLogSystem();
    system->setLogger(&fileLogger);
    system->setLogLevel(LogSystem::MajorMsg);
    system->startLog();
    UdpServers echo;
    TcpServers tcp;
    {
        NetLab::Scope in(lab, serviceHost);
        QVERIFY(echo.startListen());
        QVERIFY(tcp.startListen().isEmpty());
    }

    std::vector<std::unique_ptr<Flooder>> flood;
    for (int i = 0; i < flooders; ++i)
        flood.push_back(std::make_unique<Flooder>(lab, client, lab.address(serviceHost)));
    QTest::qWait(300);
    QVERIFY2(flood.front()->flooding(), "the flood ended before the service got a turn");

    ServiceTestClient greeted;
    {
        NetLab::Scope in(lab, client);
        greeted.connectToHost(QHostAddress(lab.address(serviceHost)), quint16(ServiceProtocol::ports.first()));
    }
    const QByteArray greeting = greeted.readAtLeast(ServiceProtocol::greeting.size(), Flooder::maxFloodMs + 2000);
    const bool duringFlood = flood.front()->flooding();
    long sent = 0;
    for (auto &flooder : flood) {
        flooder->stop();
        sent += flooder->sent();
    }
    QTest::qWait(500);
    system->stopLog();
    system->setLogger(nullptr);
    QCOMPARE(greeting, ServiceProtocol::greeting);
    QVERIFY2(duringFlood, "greeted only after the flood ended");

    QFile file(logDir.filePath(QStringLiteral("flood.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray lines = file.readAll();
    const int echoLines = lines.count("UdpServers : receive data and send data to:");
    qInfo("datagrams flooded: %ld, echo lines logged: %d", sent, echoLines);
    QVERIFY2(echoLines <= 20 * (Flooder::maxFloodMs / 1000 + 2), // 20 lines a second
             qPrintable(QString::number(echoLines)));
}

// A flood that overruns the socket's queue and then stops leaves the
// service answering: the end of a flood, when the queue drains, is where a
// reader that skips a read notification loses every later one.
void TestUdpServers::answersAfterEachFlood()
{
    const int rounds = 12;
    const int floodMs = 150;
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    UdpServers service;
    QVERIFY(startEchoService(lab, serviceHost, service));
    const QHostAddress service4(lab.address(serviceHost));
    for (int round = 0; round < rounds; ++round) {
        {
            Flooder flooder(lab, client, lab.address(serviceHost));
            QTest::qWait(floodMs);
        }
        QUdpSocket probe;
        {
            NetLab::Scope in(lab, client);
            QVERIFY(probe.bind(QHostAddress(lab.address(client)), 0));
        }
        // The queue may still be full when the flood stops, so the probe is
        // sent again until answered, as UdpClients does.
        QTRY_VERIFY2_WITH_TIMEOUT([&] {
            if (probe.hasPendingDatagrams())
                return true;
            probe.writeDatagram(UdpServers::echoDatagram, service4, UdpServers::echoPort);
            return false;
        }(), qPrintable(QStringLiteral("no answer after flood %1").arg(round + 1)), replyWaitMs);
    }
}

QTEST_GUILESS_MAIN(TestUdpServers)
#include "tst_udpservers.moc"
