#include "EchoPeers.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "reach/UdpServers.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

namespace {
const int client = 0;
const int serviceHost = 1;
const int replyWaitMs = 5000;
}

// The UDP echo service: every datagram, whatever it holds, is answered with
// "123" at its source address and port.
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

QTEST_GUILESS_MAIN(TestUdpServers)
#include "tst_udpservers.moc"
