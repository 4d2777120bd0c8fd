#include "CommandConnection.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "harness/LogCapture.h"
#include "wire/ServiceProtocol.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Ten seconds without any data on the command connection end a served
// test; every arrival of data starts the ten seconds again.
class TestUdpBandwidthSilence : public QObject
{
    Q_OBJECT

private slots:
    void silence_data();
    void silence();
};

void TestUdpBandwidthSilence::silence_data()
{
    QTest::addColumn<int>("reportAfterMs");  // 0: no report
    QTest::newRow("after the start") << 0;
    QTest::newRow("after the last report") << 5000;
}

void TestUdpBandwidthSilence::silence()
{
    QFETCH(int, reportAfterMs);
    LogCapture capture;
    UdpBandwidthServer server;
    QSignalSpy stopped(&server, &UdpBandwidthServer::eStopTest);
    CommandConnection connection;
    QVERIFY(connection.open());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(server.startTest(connection.accepted, 9));

    if (reportAfterMs > 0) {
        QTest::qWait(reportAfterMs);
        QVERIFY(connection.client.send(ServiceProtocol::encode(ServiceProtocol::currentUdpBandwidth, 262144)));
    }
    const qint64 expectedEnd = reportAfterMs + 10000; // ten seconds without a command end the test
    QTest::qWait(int(expectedEnd - 500 - clock.elapsed()));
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
