#include "ServiceTestClient.h"
#include "ServiceUnderTest.h"
#include "common/LogThrottle.h"
#include "common/PeerText.h"
#include "wire/ServiceProtocol.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The TCP test service on loopback inside a private namespace: listening,
// the greeting, request parsing and the hand-over to the UDP bandwidth
// server.
class TestTcpServers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void takenPortIsReportedAndOthersServe();
    void greetingIsAllThatIsSent();
    void messagesThatAreNotRequests_data();
    void messagesThatAreNotRequests();
    void handOverWithShortArgumentIsRefused();
    void secondHandOverIsRefusedWhileBusy();
    void clientGoneBeforeGreeting();
    void unknownCommandFloodIsLoggedBoundedly();
    void connectionsPerSourceAreBounded();
    void idleConnectionsAreClosed_data();
    void idleConnectionsAreClosed();

private:
    QList<QString> serviceLines() const;

    std::unique_ptr<ServiceUnderTest> fixture;
};

namespace {
const quint16 firstPort = 8557;
const QString localhost = QStringLiteral("127.0.0.1");
const int quietMs = 500;

}

void TestTcpServers::init()
{
    fixture = std::make_unique<ServiceUnderTest>();
}

void TestTcpServers::cleanup()
{
    fixture.reset();
}

QList<QString> TestTcpServers::serviceLines() const
{
    QList<QString> texts;
    const auto lines = fixture->capture.lines(QStringLiteral("TcpServers"));
    for (const auto &line : lines)
        texts.append(line.text);
    return texts;
}

void TestTcpServers::takenPortIsReportedAndOthersServe()
{
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 9527));
    QCOMPARE(fixture->service.startListen(), QList<int>{9527});
    QVERIFY(fixture->capture.contains(QStringLiteral("TcpServers"), 1, QStringLiteral("Can not listen port:9527")));
    QCOMPARE(fixture->capture.lines(QStringLiteral("TcpServers"), QStringLiteral("Can not listen")).size(), 1);

    for (int port : {8557, 8558, 9528}) {
        ServiceTestClient client;
        QVERIFY2(client.openGreeted(quint16(port)), qPrintable(QString::number(port)));
    }
}

void TestTcpServers::greetingIsAllThatIsSent()
{
    QVERIFY(fixture->service.startListen().isEmpty());
    ServiceTestClient client;
    QVERIFY(client.open(firstPort));
    QCOMPARE(client.readAtLeast(ServiceProtocol::greeting.size()), QByteArray("Tesk reply"));
    QCOMPARE(client.readFor(quietMs), QByteArray());
    QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
    QVERIFY(fixture->capture.contains(QStringLiteral("TcpServers"), 4,
                                      QStringLiteral("Receive request and response to 127.0.0.1")));
}

void TestTcpServers::messagesThatAreNotRequests_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("logged");  // null: no line at all
    QTest::newRow("no zero byte") << QByteArray("abc") << QString();
    QTest::newRow("lower-case word") << ServiceProtocol::encode("request bandwidth test", 1)
                                     << QStringLiteral("Receive un-handle command:request bandwidth test");
    QTest::newRow("empty word") << ServiceProtocol::encode(QByteArray(), 1)
                                << QStringLiteral("Receive un-handle command:");
    QTest::newRow("control bytes escaped") << QByteArray("ab\ncd\r\x1b[0m\x7f\x85 x\0", 16)
                                           << QStringLiteral("Receive un-handle command:ab\\x0acd\\x0d\\x1b[0m\\x7f\\x85 x");
    QTest::newRow("printable Latin-1 kept, C1 control escaped")
        << QByteArray("Gr\xfc\xdf" "e \\x41~\x9b\0", 14)
        << QStringLiteral("Receive un-handle command:Gr\u00fc\u00dfe \\x41~\\x9b");
    // A peer does not decide how long our lines get.
    QTest::newRow("long word cut") << ServiceProtocol::encode(QByteArray(1000, 'A'), 1)
                                   << QStringLiteral("Receive un-handle command:")
            + QString(PeerText::defaultMaxChars - 1, QLatin1Char('A')) + PeerText::cutMark;
    // An escape is never cut in two.
    QTest::newRow("long word of control bytes cut") << ServiceProtocol::encode(QByteArray(1000, '\x01'), 1)
                                                    << QStringLiteral("Receive un-handle command:")
            + QStringLiteral("\\x01").repeated((PeerText::defaultMaxChars - 1) / 4) + PeerText::cutMark;
    QTest::newRow("word at the limit kept whole")
        << ServiceProtocol::encode(QByteArray(PeerText::defaultMaxChars, 'B'), 1)
        << QStringLiteral("Receive un-handle command:") + QString(PeerText::defaultMaxChars, QLatin1Char('B'));
    QTest::newRow("line separators in UTF-8 shown byte by byte")
        << QByteArray("a\xe2\x80\xa8" "b\0", 6)
        << QStringLiteral("Receive un-handle command:a\u00e2\\x80\u00a8b");
}

// None of these is answered or ends the connection: a request that follows
// is served as usual.
void TestTcpServers::messagesThatAreNotRequests()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, logged);
    QVERIFY(fixture->service.startListen().isEmpty());
    ServiceTestClient client;
    QVERIFY(client.openGreeted(firstPort));

    fixture->capture.clear();
    QVERIFY(client.send(message));
    QCOMPARE(client.readFor(quietMs), QByteArray());
    const QList<QString> expected = logged.isNull() ? QList<QString>() : QList<QString>{logged};
    QCOMPARE(serviceLines(), expected);
    if (!logged.isNull())
        QCOMPARE(fixture->capture.lines().last().level, 4);

    QVERIFY(client.send(ServiceProtocol::encode(ServiceProtocol::requestBandwidthTest, 1)));
    const QByteArray exchange = ServiceTestClient::bandwidthExchange(1);
    QCOMPARE(client.readAtLeast(exchange.size()), exchange);
}

// A short argument reads as port 0, where no datagram can go: the UDP
// bandwidth server refuses it, and the service treats the connection as
// any refused hand-over.
void TestTcpServers::handOverWithShortArgumentIsRefused()
{
    QVERIFY(fixture->service.startListen().isEmpty());
    ServiceTestClient client;
    QVERIFY(client.openGreeted(firstPort));

    QVERIFY(client.send(ServiceProtocol::startUdpBandwidthTest + QByteArray("\0\x1f\x90", 3)));
    QTRY_VERIFY(fixture->capture.contains(QStringLiteral("UdpBandwidthServer"), 4,
                                          QStringLiteral("bandwidth request failed, invalid UDP port:0")));
    QCOMPARE(fixture->capture.lines(QStringLiteral("UdpBandwidthServer")).size(), 1);
    QCOMPARE(fixture->started.size(), 0);

    // The service no longer reads this connection.
    QVERIFY(client.send(ServiceProtocol::encode(ServiceProtocol::requestBandwidthTest, 1)));
    QCOMPARE(client.readFor(quietMs), QByteArray());
    QVERIFY(fixture->capture.lines(QStringLiteral("TcpServers"), QStringLiteral("Receive bandwidth")).isEmpty());
    QCOMPARE(fixture->capture.lines(QStringLiteral("UdpBandwidthServer")).size(), 1);
    QCOMPARE(fixture->stopped.size(), 0);
}

void TestTcpServers::secondHandOverIsRefusedWhileBusy()
{
    QVERIFY(fixture->service.startListen().isEmpty());
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));

    ServiceTestClient first;
    QVERIFY(first.openGreeted(firstPort));
    QVERIFY(first.send(ServiceProtocol::encode(ServiceProtocol::startUdpBandwidthTest, receiver.localPort())));
    QTRY_COMPARE(fixture->started.size(), 1);
    QTRY_VERIFY(receiver.hasPendingDatagrams());

    ServiceTestClient second;
    QVERIFY(second.openGreeted(9528));
    QVERIFY(second.send(ServiceProtocol::encode(ServiceProtocol::startUdpBandwidthTest, 40000)));
    QTRY_VERIFY(fixture->capture.contains(QStringLiteral("TcpServers"), 4,
                                          QStringLiteral("Start UDP bandwidth test with 127.0.0.1 failed, last test not finished!")));
    QVERIFY(fixture->capture.contains(QStringLiteral("UdpBandwidthServer"), 4,
                                      QStringLiteral("bandwidth request failed, last request not finished!")));
    QCOMPARE(fixture->started.size(), 1);

    // The refused connection is no longer parsed, but stays open.
    QVERIFY(second.send(ServiceProtocol::encode(ServiceProtocol::requestBandwidthTest, 1)));
    QCOMPARE(second.readFor(quietMs), QByteArray());
    QCOMPARE(second.state(), QAbstractSocket::ConnectedState);
    QVERIFY(fixture->capture.lines(QStringLiteral("TcpServers"), QStringLiteral("Receive bandwidth")).isEmpty());
    // Nor is what it goes on sending kept in the service.
    QVERIFY(second.send(QByteArray(4 << 20, 'x')));
    const auto keptBytes = [this] {
        qint64 kept = 0;
        const auto sockets = fixture->service.findChildren<QTcpSocket *>();
        for (const QTcpSocket *socket : sockets)
            kept += socket->bytesAvailable();
        return kept;
    };
    QTRY_COMPARE(keptBytes(), 0);

    // The first test goes on and answers its own client.
    while (receiver.hasPendingDatagrams())
        receiver.receiveDatagram();
    QTRY_VERIFY(receiver.hasPendingDatagrams());
    QVERIFY(first.send(ServiceProtocol::encode(ServiceProtocol::currentUdpBandwidth, 240000)));
    QTRY_VERIFY(fixture->capture.contains(QStringLiteral("UdpBandwidthServer"), 6, QStringLiteral("speed *2")));
    QCOMPARE(fixture->stopped.size(), 0);
    QVERIFY(first.send(ServiceProtocol::encode(ServiceProtocol::stopUdpBandwidthTest, 0).left(24)));
    QTRY_COMPARE(fixture->stopped.size(), 1);
    QTRY_COMPARE(first.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(second.state(), QAbstractSocket::ConnectedState);
}

// A client that connects and resets before the service takes its
// connection: the greeting line never shows an empty address.
void TestTcpServers::clientGoneBeforeGreeting()
{
    const int tries = 10;
    QVERIFY(fixture->service.startListen().isEmpty());
    for (int i = 0; i < tries; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(firstPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd); // reset, before the service's event loop accepts it
    }
    QTRY_COMPARE(serviceLines().size(), tries);
    for (const QString &line : serviceLines()) {
        QVERIFY2(line == QStringLiteral("Receive request and response to 127.0.0.1")
                     || line == QStringLiteral("Receive request from a client that has already gone"),
                 qPrintable(line));
    }
    // The service goes on greeting.
    ServiceTestClient client;
    QVERIFY(client.openGreeted(firstPort));
}

// Unknown commands as fast as a client can send them, each in a read of its
// own: the lines are bounded and the count of those left out is logged.
void TestTcpServers::unknownCommandFloodIsLoggedBoundedly()
{
    const int commands = 300;
    QVERIFY(fixture->service.startListen().isEmpty());
    ServiceTestClient client;
    QVERIFY(client.openGreeted(firstPort));
    fixture->capture.clear();
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < commands; ++i)
        QVERIFY(client.send(ServiceProtocol::encode("junk", i)));
    const qint64 burstMs = burst.elapsed();
    QTest::qWait(1100);
    QVERIFY(client.send(ServiceProtocol::encode("junk", 0)));
    QTRY_VERIFY(!fixture->capture.lines(QStringLiteral("TcpServers"), QStringLiteral("Receive un-handle command:")).isEmpty());
    QTest::qWait(quietMs);

    const int logged = fixture->capture.lines(QStringLiteral("TcpServers"), QStringLiteral("Receive un-handle command:")).size();
    const auto leftOut = fixture->capture.lines(QStringLiteral("TcpServers"), QStringLiteral(""));
    int reported = 0;
    for (const auto &line : leftOut) {
        const int at = line.text.indexOf(QStringLiteral(" similar lines left out: Receive un-handle command:"));
        if (at > 0)
            reported += line.text.left(at).toInt();
    }
    // The burst spans this many windows of a second, and one line follows.
    // Twenty lines a second pass; every other command is counted.
    const int windows = int(burstMs / 1000) + 2;
    QVERIFY2(logged <= windows * 20 + 1, qPrintable(QString::number(logged)));
    QVERIFY2(reported > 0, qPrintable(QString::number(burstMs)));
    QCOMPARE(logged + reported, commands + 1);
}

// One address holding its share of connections: its next one is closed
// ungreeted, another address is greeted, and a freed place serves again.
void TestTcpServers::connectionsPerSourceAreBounded()
{
    QVERIFY(fixture->service.startListen().isEmpty());
    const int share = 32;
    std::vector<std::unique_ptr<ServiceTestClient>> held;
    for (int i = 0; i < share; ++i) {
        held.push_back(std::make_unique<ServiceTestClient>());
        QVERIFY2(held.back()->openGreeted(ServiceProtocol::ports.at(i % 4)), qPrintable(QString::number(i)));
    }
    ServiceTestClient over;
    over.connectToHost(QHostAddress::LocalHost, firstPort);
    QTRY_COMPARE(over.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(over.readAll(), QByteArray());
    QCOMPARE(fixture->capture.lines(QStringLiteral("TcpServers"), QStringLiteral("Refuse connection from 127.0.0.1")).size(), 1);

    ServiceTestClient other;
    QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    QVERIFY(other.openGreeted(firstPort));

    held.back()->close();
    held.pop_back();
    QTest::qWait(quietMs);
    ServiceTestClient again;
    QVERIFY(again.openGreeted(firstPort));
}

void TestTcpServers::idleConnectionsAreClosed_data()
{
    QTest::addColumn<QByteArray>("sent");  // after the greeting; empty: nothing
    QTest::newRow("silent after the greeting") << QByteArray();
    QTest::newRow("an unknown command, then silent") << QByteArray("Hello\0", 6);
}

// About ten seconds after the greeting, or after the last thing it sent,
// a connection that asked for no test is closed.
void TestTcpServers::idleConnectionsAreClosed()
{
    QFETCH(QByteArray, sent);
    QVERIFY(fixture->service.startListen().isEmpty());
    ServiceTestClient client;
    QVERIFY(client.openGreeted(firstPort));
    QElapsedTimer idle;
    idle.start();
    if (!sent.isEmpty()) {
        QTest::qWait(3000);
        QVERIFY(client.send(sent));
        idle.restart();
    }
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 15000);
    QVERIFY2(idle.elapsed() >= 9500 && idle.elapsed() < 12000, qPrintable(QString::number(idle.elapsed())));
}

QTEST_GUILESS_MAIN(TestTcpServers)
#include "tst_tcpservers.moc"
