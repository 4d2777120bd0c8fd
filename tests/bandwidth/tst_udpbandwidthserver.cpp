#include "CommandConnection.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "harness/LogCapture.h"
#include "wire/ServiceProtocol.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include <limits>

// The UDP bandwidth server on loopback: the datagrams it streams, the
// commands it takes on the handed-over connection, and how a test ends.
class TestUdpBandwidthServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void datagramsAreSequencedFromZero();
    void commands_data();
    void commands();
    void startPhaseEndsAtTheFirstShortfall();
    void clientClosingEndsTheTest();
    void parseErrorsThrottled();
    void refusals();
    void portsThatComeToZero_data();
    void portsThatComeToZero();
    void destroyingTheServerStopsSending();

private:
    bool startTest();
    QList<QString> serverLines() const;
    // Datagrams that arrive within `ms`.
    QList<QNetworkDatagram> receiveFor(int ms);

    LogCapture *capture = nullptr;
    UdpBandwidthServer *server = nullptr;
    QSignalSpy *stopped = nullptr;
    CommandConnection *connection = nullptr;
    QUdpSocket *receiver = nullptr;
};

namespace {
const QString logModule = QStringLiteral("UdpBandwidthServer");
// The largest that crosses an Ethernet or Wi-Fi link unfragmented.
const int datagramSize = 1472;
const int quietMs = 300;
}

void TestUdpBandwidthServer::init()
{
    capture = new LogCapture;
    server = new UdpBandwidthServer;
    stopped = new QSignalSpy(server, &UdpBandwidthServer::eStopTest);
    connection = new CommandConnection;
    receiver = new QUdpSocket;
    QVERIFY(connection->open());
    QVERIFY(receiver->bind(QHostAddress::LocalHost, 0));
    // Room for a few seconds of datagrams, so a busy machine drops none.
    receiver->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
}

void TestUdpBandwidthServer::cleanup()
{
    delete stopped;
    delete server;
    delete receiver;
    delete connection;
    delete capture;
}

bool TestUdpBandwidthServer::startTest()
{
    return server->startTest(connection->accepted, receiver->localPort());
}

QList<QString> TestUdpBandwidthServer::serverLines() const
{
    QList<QString> texts;
    const auto lines = capture->lines(logModule);
    for (const auto &line : lines)
        texts.append(line.text);
    return texts;
}

QList<QNetworkDatagram> TestUdpBandwidthServer::receiveFor(int ms)
{
    QList<QNetworkDatagram> datagrams;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QTest::qWait(5);
        while (receiver->hasPendingDatagrams())
            datagrams.append(receiver->receiveDatagram());
    }
    return datagrams;
}

void TestUdpBandwidthServer::datagramsAreSequencedFromZero()
{
    QVERIFY(startTest());
    const QString start = QStringLiteral("Start udp bandwidth test with 127.0.0.1 UDP port:")
                          + QString::number(receiver->localPort());
    QVERIFY(capture->contains(logModule, 4, start));
    QVERIFY(capture->contains(logModule, 6, QStringLiteral("current mill:56.1523")));

    const QList<QNetworkDatagram> datagrams = receiveFor(1500);
    QVERIFY2(datagrams.size() >= 30, qPrintable(QString::number(datagrams.size())));
    // Bytes 5 to 12 hold the send time: microseconds since the sender
    // began, top byte 0, never going back; filler after it.
    const QByteArray filler(datagramSize - 13, 'a');
    qint64 previousSentUs = 0;
    for (int i = 0; i < datagrams.size(); ++i) {
        const QByteArray data = datagrams.at(i).data();
        QCOMPARE(data.size(), datagramSize);
        QCOMPARE(data.at(0), '\0');
        QCOMPARE(qFromBigEndian<qint32>(data.constData() + 1), i);
        QCOMPARE(data.at(5), '\0');
        const qint64 sentUs = qFromBigEndian<qint64>(data.constData() + 5);
        QVERIFY(sentUs >= previousSentUs && sentUs < 10000000);
        previousSentUs = sentUs;
        QVERIFY(data.mid(13) == filler);
        QCOMPARE(datagrams.at(i).senderAddress(), QHostAddress(QHostAddress::LocalHost));
    }
    QVERIFY(capture->lines(logModule, QStringLiteral("writeDatagram failed!")).isEmpty());

    QVERIFY(connection->client.send(ServiceProtocol::stopUdpBandwidthTest + QByteArray(1, '\0')));
    QTRY_COMPARE(stopped->size(), 1);
    QVERIFY(capture->contains(logModule, 4, QStringLiteral("Receive stop sending bandwidth data")));
    QTRY_COMPARE(connection->client.state(), QAbstractSocket::UnconnectedState);
    receiveFor(quietMs);
    QVERIFY(receiveFor(quietMs).isEmpty());
}

void TestUdpBandwidthServer::commands_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("logged");
    const QByteArray report = ServiceProtocol::currentUdpBandwidth;
    // A test starts in its start phase: a first report of more than 90 %
    // doubles the rate.
    const QStringList raised{QStringLiteral("speed *2"), QStringLiteral("current mill:28.0762"),
                             QStringLiteral("Receive client bandwidth:1872K bits/s\ncurrent send bandwidth:4096K bits/s")};
    QTest::newRow("report above 90 %") << ServiceProtocol::encode(report, 240000) << raised;
    // A busy machine can read two seconds' reports at once: each counts.
    QTest::newRow("two reports in one read")
        << ServiceProtocol::encode(report, 240000) + ServiceProtocol::encode(report, 100000)
        << raised + QStringList{QStringLiteral("speed *0.5"), QStringLiteral("current mill:56.1523"),
                                QStringLiteral("Receive client bandwidth:776K bits/s\ncurrent send bandwidth:2048K bits/s")};
    QTest::newRow("short report counts as 0")
        << report + QByteArray("\0\x01\x02", 3)
        << QStringList{QStringLiteral("speed *0.5"), QStringLiteral("current mill:112.305"),
                       QStringLiteral("Receive client bandwidth:0K bits/s\ncurrent send bandwidth:1024K bits/s")};
    QTest::newRow("no zero byte") << report << QStringList{QStringLiteral("Parse command error!")};
    QTest::newRow("other case") << ServiceProtocol::encode("current UDP bandwidth", 240000)
                                << QStringList{QStringLiteral("Receive unknown command:current UDP bandwidth")};
    QTest::newRow("control bytes escaped")
        << ServiceProtocol::stopUdpBandwidthTest + QByteArray("\n\0", 2)
        << QStringList{QStringLiteral("Receive unknown command:Stop UDP bandwidth test\\x0a")};
}

// None of these ends the test; the stop command that follows does.
void TestUdpBandwidthServer::commands()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, logged);
    QVERIFY(startTest());
    capture->clear();
    QVERIFY(connection->client.send(message));
    QTRY_COMPARE(serverLines(), logged);
    QCOMPARE(receiveFor(quietMs).isEmpty(), false);
    QCOMPARE(stopped->size(), 0);

    QVERIFY(connection->client.send(ServiceProtocol::stopUdpBandwidthTest + QByteArray(1, '\0')));
    QTRY_COMPARE(stopped->size(), 1);
    QCOMPARE(serverLines().last(), QStringLiteral("Receive stop sending bandwidth data"));
}

// The phase lives from report to report of one test, and every test
// starts in it again.
void TestUdpBandwidthServer::startPhaseEndsAtTheFirstShortfall()
{
    const auto steps = [this] {
        QStringList taken;
        for (const QString &line : serverLines()) {
            if (line.startsWith(QStringLiteral("speed ")))
                taken << line;
        }
        return taken;
    };
    const QByteArray report = ServiceProtocol::currentUdpBandwidth;
    QVERIFY(startTest());
    capture->clear();
    // Rates 262144, 524288, 1048576, then 524288 after the shortfall.
    const QList<qint32> received{240000, 500000, 100000, 500000};
    const QStringList expected{QStringLiteral("speed *2"), QStringLiteral("speed *2"), QStringLiteral("speed *0.5"),
                               QStringLiteral("speed *1.2")};
    for (int i = 0; i < received.size(); ++i) {
        QVERIFY(connection->client.send(ServiceProtocol::encode(report, received.at(i))));
        QTRY_COMPARE(steps().size(), i + 1);
    }
    QCOMPARE(steps(), expected);
    QVERIFY(connection->client.send(ServiceProtocol::stopUdpBandwidthTest + QByteArray(1, '\0')));
    QTRY_COMPARE(stopped->size(), 1);

    delete connection;
    connection = new CommandConnection;
    QVERIFY(connection->open());
    QVERIFY(startTest());
    capture->clear();
    QVERIFY(connection->client.send(ServiceProtocol::encode(report, 240000)));
    QTRY_COMPARE(steps(), QStringList{QStringLiteral("speed *2")});
}

void TestUdpBandwidthServer::clientClosingEndsTheTest()
{
    QVERIFY(startTest());
    QVERIFY(!receiveFor(quietMs).isEmpty());
    connection->client.close();
    QTRY_COMPARE(stopped->size(), 1);
    QVERIFY(capture->contains(logModule, 4, QStringLiteral("receive error from command socket:1")));
    receiveFor(quietMs);
    QVERIFY(receiveFor(quietMs).isEmpty());
}

// A client that sends reads without a command as fast as it can does not
// fill the log: a few lines a second, then a count of those left out.
void TestUdpBandwidthServer::parseErrorsThrottled()
{
    QVERIFY(startTest());
    capture->clear();
    for (int i = 0; i < 200; ++i) {
        QVERIFY(connection->client.send("x"));
        QTest::qWait(1);
    }
    QTest::qWait(1100);
    QVERIFY(connection->client.send("x"));
    const auto leftOutCounted = [this] {
        for (const QString &line : serverLines()) {
            if (line.endsWith(QStringLiteral(" similar lines left out: Parse command error!...")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY(leftOutCounted());
    const qsizetype parseLines = capture->lines(logModule, QStringLiteral("Parse command error!")).size();
    // Twenty a second, over at most three seconds.
    QVERIFY2(parseLines >= 2 && parseLines <= 60, qPrintable(QString::number(parseLines)));
    QCOMPARE(stopped->size(), 0);
}

void TestUdpBandwidthServer::refusals()
{
    QTcpSocket unconnected;
    QVERIFY(!server->startTest(&unconnected, receiver->localPort()));
    QVERIFY(capture->contains(logModule, 4, QStringLiteral("bandwidth request failed, can not detect address!")));

    QVERIFY(startTest());
    CommandConnection other;
    QVERIFY(other.open());
    QVERIFY(!server->startTest(other.accepted, 40000));
    QVERIFY(capture->contains(logModule, 4, QStringLiteral("bandwidth request failed, last request not finished!")));
    QCOMPARE(other.accepted->parent(), &other.listener);
    QCOMPARE(stopped->size(), 0);
    QVERIFY(!receiveFor(quietMs).isEmpty());
}

void TestUdpBandwidthServer::portsThatComeToZero_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("0") << 0;
    QTest::newRow("65536") << 65536;
    QTest::newRow("-65536") << -65536;
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min();
}

// Used as 16 bits these are port 0: refused with one line, nothing taken
// over, nothing sent.
void TestUdpBandwidthServer::portsThatComeToZero()
{
    QFETCH(int, port);
    QVERIFY(!server->startTest(connection->accepted, port));
    QCOMPARE(serverLines(), QStringList{QStringLiteral("bandwidth request failed, invalid UDP port:") + QString::number(port)});
    QCOMPARE(connection->accepted->parent(), &connection->listener);
    QCOMPARE(stopped->size(), 0);

    // The server stays free for a proper request.
    QVERIFY(startTest());
    QVERIFY(!receiveFor(quietMs).isEmpty());
}

void TestUdpBandwidthServer::destroyingTheServerStopsSending()
{
    QVERIFY(startTest());
    QVERIFY(!receiveFor(quietMs).isEmpty());
    delete stopped;
    stopped = nullptr;
    delete server;
    server = nullptr;
    receiveFor(quietMs);
    QVERIFY(receiveFor(quietMs).isEmpty());
}

QTEST_GUILESS_MAIN(TestUdpBandwidthServer)
#include "tst_udpbandwidthserver.moc"
