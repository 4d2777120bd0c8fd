#include "service/ServiceTestClient.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "wire/ServiceProtocol.h"
#include "service/TcpServers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

// A plain TCP client (socat) on another host gets exactly the greeting,
// and after a bandwidth request the blocks and the completion record.
class TestBandwidthSenderPeer : public QObject
{
    Q_OBJECT

private slots:
    void plainClient_data();
    void plainClient();
};

void TestBandwidthSenderPeer::plainClient_data()
{
    QTest::addColumn<QString>("sent");  // printf format
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("nothing sent") << QString() << ServiceProtocol::greeting;
    QTest::newRow("65,537 bytes requested") << QStringLiteral("Request Bandwidth Test\\000\\000\\001\\000\\001")
                                            << ServiceProtocol::greeting + ServiceTestClient::bandwidthExchange(2);
}

void TestBandwidthSenderPeer::plainClient()
{
    QFETCH(QString, sent);
    QFETCH(QByteArray, expected);
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    TcpServers service;
    {
        NetLab::Scope inside(lab, 0);
        QVERIFY(service.startListen().isEmpty());
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString received = dir.filePath(QStringLiteral("received"));
    // The client keeps its side open for two seconds, then leaves.
    const QString command = QStringLiteral("(printf '%1'; sleep 2) | socat -t 1 - TCP:%2:8557 > %3")
                                .arg(sent, lab.address(0), received);
    int exitCode = -2;
    std::unique_ptr<QThread> peer(QThread::create([&] { exitCode = lab.run(1, command); }));
    peer->start();
    QTRY_VERIFY_WITH_TIMEOUT(peer->isFinished(), 20000);
    QCOMPARE(exitCode, 0);

    QFile file(received);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    const QString peerAddress = lab.address(1);
    QVERIFY(capture.contains(QStringLiteral("TcpServers"), 4, QStringLiteral("Receive request and response to ") + peerAddress));
    if (!sent.isEmpty()) {
        QVERIFY(capture.contains(QStringLiteral("TcpServers"), 4,
                                 QStringLiteral("Receive bandwidth test request from:") + peerAddress
                                     + QStringLiteral(", request size:65537")));
    }
}

QTEST_GUILESS_MAIN(TestBandwidthSenderPeer)
#include "tst_bandwidthsender_peer.moc"
