#include "CommandConnection.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "harness/LogCapture.h"
#include "wire/ServiceProtocol.h"

#include <QElapsedTimer>
#include <QTest>

// A client that keeps reporting never lets a served test end on its own:
// the server ends it at its time limit.
class TestUdpBandwidthServerLimit : public QObject
{
    Q_OBJECT

private slots:
    void endlessReports();
};

void TestUdpBandwidthServerLimit::endlessReports()
{
    LogCapture capture;
    UdpBandwidthServer server;
    QList<UdpBandwidthServer::Ending> ended;
    qint64 durationMs = -1;
    connect(&server, &UdpBandwidthServer::testEnded, this,
            [&](const QString &, UdpBandwidthServer::Ending ending, qint64 ms) {
                ended.append(ending);
                durationMs = ms;
            });
    CommandConnection connection;
    QVERIFY(connection.open());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(server.startTest(connection.accepted, 9));

    // Reports of nothing keep the rate at its floor and the test alive.
    while (ended.isEmpty() && clock.elapsed() < 70000) {
        QVERIFY(connection.client.send(ServiceProtocol::encode(ServiceProtocol::currentUdpBandwidth, 0)));
        QTest::qWait(2000);
    }
    QCOMPARE(ended, QList<UdpBandwidthServer::Ending>{UdpBandwidthServer::Ending::TimeLimit});
    // At most 60 s; the limit's coarse timer may fire up to 5 % early.
    QVERIFY2(durationMs >= 57000 && durationMs < 61000, qPrintable(QString::number(durationMs)));
    QVERIFY(capture.contains(QStringLiteral("UdpBandwidthServer"), 4,
                             QStringLiteral("UDP bandwidth test time limit reached, stop send UDP data!")));
    QTRY_COMPARE(connection.client.state(), QAbstractSocket::UnconnectedState);
}

QTEST_GUILESS_MAIN(TestUdpBandwidthServerLimit)
#include "tst_udpbandwidthserver_limit.moc"
