#include "check/PeerDiscovery.h"

#include <QSignalSpy>
#include <QTest>

// What --discover prints, and which descriptions it fetches.
class TestPeerDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void printed();
    void silentInstancesForgotten();
};

void TestPeerDiscovery::printed()
{
    const QList<PeerDiscovery::Instance> instances{{QHostAddress(QStringLiteral("192.0.2.2")), QStringLiteral("bench")},
                                                   {QHostAddress(QStringLiteral("192.0.2.3")), QString()}};
    QCOMPARE(PeerDiscovery::text(instances), QStringLiteral("192.0.2.2 bench\n192.0.2.3\n"));
    QCOMPARE(PeerDiscovery::json(instances).simplified(),
             QByteArray("[ { \"address\": \"192.0.2.2\", \"hostName\": \"bench\" }, "
                        "{ \"address\": \"192.0.2.3\", \"hostName\": null } ]"));
    QCOMPARE(PeerDiscovery::text({}), QString());
    QCOMPARE(PeerDiscovery::json({}).simplified(), QByteArray("[ ]"));
}

// A list kept open forgets the instances it has not heard from for a
// while; one heard from again stays. (No location here can be fetched, so
// nothing goes out on the network.)
void TestPeerDiscovery::silentInstancesForgotten()
{
    PeerDiscovery found;
    QSignalSpy changed(&found, &PeerDiscovery::changed);
    const QHostAddress a(QStringLiteral("192.0.2.2"));
    const QHostAddress b(QStringLiteral("192.0.2.3"));
    found.note(a, QByteArray());
    found.note(b, QByteArray("not a URL"));
    QCOMPARE(changed.size(), 2);
    QTest::qWait(150);
    found.note(b, QByteArray());
    QCOMPARE(changed.size(), 2);
    found.forgetUnheardFor(100);
    QCOMPARE(found.instances().size(), 1);
    QCOMPARE(found.instances().first().address, b);
    QCOMPARE(changed.size(), 3);
    // Nothing gone, nothing told.
    found.forgetUnheardFor(100);
    QCOMPARE(changed.size(), 3);
    QTest::qWait(150);
    found.forgetUnheardFor(100);
    QVERIFY(found.instances().isEmpty());
    QCOMPARE(changed.size(), 4);
}

QTEST_GUILESS_MAIN(TestPeerDiscovery)
#include "tst_peerdiscovery.moc"
