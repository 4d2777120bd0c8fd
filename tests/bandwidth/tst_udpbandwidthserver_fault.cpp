#include "harness/RawTcpConnection.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "wire/ServiceProtocol.h"
#include "service/TcpServers.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const int client = 0;
const int serviceHost = 1;
// The server falls back on its command timeout when nothing at all reaches
// it; a little more for the last datagrams on their way.
const int stopWithinMs = 12000;
const int boundedLines = 20;

enum class Death { Reset, Killed, Vanished };

// A measuring client's command side: the start request on a connection of
// its own, in the client host. The calling thread is back in the service
// host afterwards.
class MeasuringClient
{
public:
    MeasuringClient(NetLab &lab, const QString &service, quint16 udpPort, bool inChildProcess)
    {
        lab.enter(client);
        open(service, udpPort, inChildProcess);
        lab.enter(serviceHost);
    }
    ~MeasuringClient() { kill(); }

    void open(const QString &service, quint16 udpPort, bool inChildProcess)
    {
        if (!inChildProcess) {
            started = connection.connectTo(service, quint16(ServiceProtocol::ports.first()))
                && connection.send(ServiceProtocol::encode(ServiceProtocol::startUdpBandwidthTest, udpPort));
            return;
        }
        // A process of its own that the test kills, as a user's client dies.
        // Everything is prepared before the fork: the child makes system
        // calls only.
        const QByteArray request = ServiceProtocol::encode(ServiceProtocol::startUdpBandwidthTest, udpPort);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(ServiceProtocol::ports.first()));
        ::inet_pton(AF_INET, service.toLatin1().constData(), &to.sin_addr);
        child = ::fork();
        if (child == 0) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0
                && ::send(fd, request.constData(), size_t(request.size()), 0) == request.size())
                ::pause();
            ::_exit(1);
        }
        started = child > 0;
    }

    void kill()
    {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            child = -1;
        }
    }

    bool started = false;
    RawTcpConnection connection;
    pid_t child = -1;
};

void drain(QUdpSocket &socket)
{
    while (socket.hasPendingDatagrams())
        socket.receiveDatagram(0);
}
}

// The measuring client of a UDP bandwidth test dies mid-test: the server
// stops sending in bounded time, logs a bounded number of lines about it,
// and serves the next test.
class TestUdpBandwidthServerFault : public QObject
{
    Q_OBJECT

private slots:
    void clientDiesMidTest_data();
    void clientDiesMidTest();
};

void TestUdpBandwidthServerFault::clientDiesMidTest_data()
{
    QTest::addColumn<Death>("death");
    QTest::newRow("connection reset") << Death::Reset;
    QTest::newRow("client process killed") << Death::Killed;
    QTest::newRow("client host gone from the link") << Death::Vanished;
}

void TestUdpBandwidthServerFault::clientDiesMidTest()
{
    QFETCH(Death, death);
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    QUdpSocket receiver;
    {
        NetLab::Scope in(lab, client);
        QVERIFY(receiver.bind(QHostAddress(lab.address(client)), 0));
    }
    // The service's send thread opens its socket where the service runs.
    NetLab::Scope in(lab, serviceHost);
    TcpServers service;
    QVERIFY(service.startListen().isEmpty());
    QSignalSpy stopped(&service, &TcpServers::stopSendingData);

    const QString serviceAddress = lab.address(serviceHost);
    {
        MeasuringClient dying(lab, serviceAddress, receiver.localPort(), death == Death::Killed);
        QVERIFY(dying.started);
        QTRY_VERIFY(receiver.hasPendingDatagrams());

        QElapsedTimer sinceDeath;
        sinceDeath.start();
        if (death == Death::Reset)
            dying.connection.reset();
        else if (death == Death::Killed)
            dying.kill();
        else
            QCOMPARE(lab.run(client, QStringLiteral("ip link set %1 down").arg(NetLab::interfaceName(0))), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, stopWithinMs);
        qInfo("the server stopped %lld ms after the client died", sinceDeath.elapsed());
        if (death == Death::Vanished)
            QCOMPARE(lab.run(client, QStringLiteral("ip link set %1 up").arg(NetLab::interfaceName(0))), 0);
    }

    // Nothing more is sent once the last datagrams on their way are in.
    QTest::qWait(300);
    drain(receiver);
    QTest::qWait(1000);
    QVERIFY(!receiver.hasPendingDatagrams());
    const int lines = capture.lines(QStringLiteral("UdpBandwidthServer")).size();
    QVERIFY2(lines <= boundedLines, qPrintable(QString::number(lines)));

    // The next client is served.
    MeasuringClient next(lab, serviceAddress, receiver.localPort(), false);
    QVERIFY(next.started);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.hasPendingDatagrams(), 10000);
    QCOMPARE(capture.lines(QStringLiteral("UdpBandwidthServer"), QStringLiteral("Start udp bandwidth test with ")).size(), 2);
}

QTEST_GUILESS_MAIN(TestUdpBandwidthServerFault)
#include "tst_udpbandwidthserver_fault.moc"
