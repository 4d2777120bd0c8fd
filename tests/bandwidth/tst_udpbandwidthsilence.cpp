#include "CommandConnection.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "harness/LogCapture.h"
#include "wire/ServiceProtocol.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Ten seconds without a rate report on the command connection end a
// served test; each report starts the ten seconds again, nothing else does.
class TestUdpBandwidthSilence : public QObject
{
    Q_OBJECT

private slots:
    void silence_data();
    void silence();
};

void TestUdpBandwidthSilence::silence_data()
{
    QTest::addColumn<int>("sendAfterMs");  // 0: nothing sent
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("endsAtMs");
    QTest::newRow("after the start") << 0 << QByteArray() << 10000;
    QTest::newRow("after the last report")
        << 5000 << ServiceProtocol::encode(ServiceProtocol::currentUdpBandwidth, 262144) << 15000;
    QTest::newRow("a byte is no report") << 5000 << QByteArray("x") << 10000;
    QTest::newRow("an unknown command is no report") << 5000 << QByteArray("Hello\0", 6) << 10000;
}

void TestUdpBandwidthSilence::silence()
{
    QFETCH(int, sendAfterMs);
    QFETCH(QByteArray, sent);
    QFETCH(int, endsAtMs);
    LogCapture capture;
    UdpBandwidthServer server;
    QSignalSpy stopped(&server, &UdpBandwidthServer::eStopTest);
    CommandConnection connection;
    QVERIFY(connection.open());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(server.startTest(connection.accepted, 9));

    if (sendAfterMs > 0) {
        QTest::qWait(sendAfterMs);
        QVERIFY(connection.client.send(sent));
    }
    QTest::qWait(int(endsAtMs - 500 - clock.elapsed()));
    QCOMPARE(stopped.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 2000);
    QVERIFY(capture.contains(QStringLiteral("UdpBandwidthServer"), 4,
                             QStringLiteral("receive TCP command timeout, stop send UDP data!")));
    // The test ends without a word to the client; its connection is closed.
    QTRY_COMPARE(connection.client.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(connection.client.readAll(), QByteArray());
}

QTEST_GUILESS_MAIN(TestUdpBandwidthSilence)
#include "tst_udpbandwidthsilence.moc"
