#include "CommandConnection.h"
#include "bandwidth/UdpUploadServer.h"
#include "harness/LogCapture.h"
#include "wire/DataDatagram.h"
#include "wire/ServiceProtocol.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUdpSocket>

#include <vector>

using Ending = UdpServingEnd::Ending;
Q_DECLARE_METATYPE(Ending)

// The upload test's serving end on loopback: the port it names, the
// reports it sends back each second (the jitter so far, then the bytes),
// and how a test ends or is turned away.
class TestUdpUploadServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reportsWhatArrived();
    void endings_data();
    void endings();
    void refusals();

private:
    quint16 startTest();

    LogCapture *capture = nullptr;
    UdpUploadServer *server = nullptr;
    CommandConnection *connection = nullptr;
    QList<Ending> ended;
    qint64 durationMs = -1;
};

namespace {
const QString logModule = QStringLiteral("UdpUploadServer");
const int datagramSize = 1472;

// Every whole message in `stream`, in order.
QList<ServiceProtocol::Request> messagesIn(QByteArray stream)
{
    QList<ServiceProtocol::Request> messages;
    ServiceProtocol::Request message;
    while (ServiceProtocol::takeMessage(&stream, &message))
        messages.append(message);
    return messages;
}
}

void TestUdpUploadServer::init()
{
    capture = new LogCapture;
    server = new UdpUploadServer;
    connect(server, &UdpServingEnd::testEnded, this, [this](const QString &, Ending ending, qint64 ms) {
        ended.append(ending);
        durationMs = ms;
    });
    connection = new CommandConnection;
    ended.clear();
    durationMs = -1;
    QVERIFY(connection->open());
}

void TestUdpUploadServer::cleanup()
{
    delete server;
    delete connection;
    delete capture;
}

// Starts a test; the port the server named, 0 when it named none.
quint16 TestUdpUploadServer::startTest()
{
    if (!server->startTest(connection->accepted))
        return 0;
    const QByteArray answer = connection->client.readAtLeast(20);
    const QList<ServiceProtocol::Request> messages = messagesIn(answer.left(20));
    if (messages.size() != 1 || messages.first().word != ServiceProtocol::udpUploadPort)
        return 0;
    return quint16(messages.first().argument);
}

// What arrives is reported a second at a time, each report headed by the
// jitter so far; a stop that comes in two pieces still ends the test.
void TestUdpUploadServer::reportsWhatArrived()
{
    const quint16 port = startTest();
    QVERIFY(port != 0);
    QVERIFY(capture->contains(logModule, 4, QStringLiteral("Start UDP upload test with 127.0.0.1 UDP port:")
                                                + QString::number(port)));

    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress::LocalHost, 0));
    QElapsedTimer clock;
    clock.start();
    const int count = 100;
    QByteArray datagram = DataDatagram::make(datagramSize);
    for (int i = 0; i < count; ++i) {
        DataDatagram::setSequence(datagram.data(), quint32(i));
        DataDatagram::setSendTime(datagram.data(), datagram.size(), clock.nsecsElapsed() / 1000);
        QCOMPARE(sender.writeDatagram(datagram, QHostAddress::LocalHost, port), qint64(datagramSize));
        QTest::qWait(1);
    }

    const QList<ServiceProtocol::Request> reports = messagesIn(connection->client.readFor(2500));
    QVERIFY2(reports.size() >= 4 && reports.size() % 2 == 0, qPrintable(QString::number(reports.size())));
    qint64 reported = 0;
    for (int i = 0; i < reports.size(); i += 2) {
        QCOMPARE(reports.at(i).word, ServiceProtocol::udpUploadJitter);
        QCOMPARE(reports.at(i + 1).word, ServiceProtocol::currentUdpBandwidth);
        reported += reports.at(i + 1).argument;
    }
    QCOMPARE(reported, qint64(count) * datagramSize);
    // Every datagram was stamped: the jitter is known, and on loopback far
    // under a second.
    const qint32 jitterUs = reports.at(reports.size() - 2).argument;
    QVERIFY2(jitterUs >= 0 && jitterUs < 1000000, qPrintable(QString::number(jitterUs)));

    const QByteArray stop = ServiceProtocol::encode(ServiceProtocol::stopUdpBandwidthTest, 0);
    QVERIFY(connection->client.send(stop.left(10)));
    QTest::qWait(100);
    QCOMPARE(ended.size(), 0);
    QVERIFY(connection->client.send(stop.mid(10)));
    QTRY_COMPARE(ended, QList<Ending>{Ending::StoppedByPeer});
    QVERIFY(capture->contains(logModule, 4, QStringLiteral("Receive stop UDP upload test")));
    QTRY_COMPARE(connection->client.state(), QAbstractSocket::UnconnectedState);
}

void TestUdpUploadServer::endings_data()
{
    QTest::addColumn<bool>("clientCloses");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("afterMs");  // at least
    QTest::newRow("client closes") << true << Ending::ConnectionLost
                                   << QStringLiteral("receive error from command socket:1") << 0;
    QTest::newRow("no data") << false << Ending::PeerSilent
                             << QStringLiteral("No UDP upload data, stop UDP upload test") << UdpUploadServer::silenceMs;
}

void TestUdpUploadServer::endings()
{
    QFETCH(bool, clientCloses);
    QFETCH(Ending, ending);
    QFETCH(QString, logged);
    QFETCH(int, afterMs);
    QVERIFY(startTest() != 0);
    if (clientCloses)
        connection->client.close();
    QTRY_COMPARE_WITH_TIMEOUT(ended, QList<Ending>{ending}, afterMs + 3000);
    QVERIFY2(durationMs >= afterMs && durationMs < afterMs + 2000, qPrintable(QString::number(durationMs)));
    QVERIFY(capture->contains(logModule, 4, logged));

    // The next client is served.
    CommandConnection next;
    QVERIFY(next.open());
    QVERIFY(server->startTest(next.accepted));
}

void TestUdpUploadServer::refusals()
{
    QTcpSocket unconnected;
    QVERIFY(!server->startTest(&unconnected));
    QVERIFY(capture->contains(logModule, 4, QStringLiteral("upload request failed, can not detect address!")));
    QVERIFY(ended.isEmpty());

    QVERIFY(startTest() != 0);
    CommandConnection other;
    QVERIFY(other.open());
    QVERIFY(!server->startTest(other.accepted));
    QVERIFY(capture->contains(logModule, 4, QStringLiteral("upload request failed, last request not finished!")));
    QCOMPARE(ended, QList<Ending>{Ending::Busy});
    QCOMPARE(durationMs, 0);
    QCOMPARE(other.accepted->parent(), &other.listener);
    QCOMPARE(other.client.readFor(300), QByteArray());
}

QTEST_GUILESS_MAIN(TestUdpUploadServer)
#include "tst_udpuploadserver.moc"
