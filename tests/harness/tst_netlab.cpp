#include "harness/NetLab.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

// Proves the lab: hosts on one link reach each other by unicast and
// multicast, and a host on two links is reachable on both.
class TestNetLab : public QObject
{
    Q_OBJECT

private slots:
    void insidePrivateNamespace();
    void unicastAndMulticast_data();
    void unicastAndMulticast();
};

void TestNetLab::insidePrivateNamespace()
{
    QVERIFY2(NetLab::inPrivateNamespace(), "network tests must run under netns-run");
}

void TestNetLab::unicastAndMulticast_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("multicast");
    QTest::newRow("unicast on link 0") << 0 << false;
    QTest::newRow("multicast on link 0") << 0 << true;
    QTest::newRow("unicast on link 1") << 1 << false;
}

void TestNetLab::unicastAndMulticast()
{
    QFETCH(int, link);
    QFETCH(bool, multicast);
    NetLab lab(3, 2);
    NETLAB_VERIFY(lab);

    const quint16 port = 45000;
    const QHostAddress group(QStringLiteral("239.1.2.3"));
    QUdpSocket receiver;
    QUdpSocket sender;
    {
        NetLab::Scope inside(lab, 1);
        QVERIFY(receiver.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress));
        if (multicast)
            QVERIFY(receiver.joinMulticastGroup(group));
    }
    {
        NetLab::Scope inside(lab, 0);
        QVERIFY(sender.bind(QHostAddress(lab.address(0, link)), 0));
    }

    const QHostAddress target = multicast ? group : QHostAddress(lab.address(1, link));
    QSignalSpy readyRead(&receiver, &QUdpSocket::readyRead);
    QCOMPARE(sender.writeDatagram("hello", target, port), qint64(5));
    QVERIFY(readyRead.wait(5000));

    const QNetworkDatagram datagram = receiver.receiveDatagram();
    QCOMPARE(datagram.data(), QByteArray("hello"));
    QCOMPARE(datagram.senderAddress().toString(), lab.address(0, link));
}

QTEST_GUILESS_MAIN(TestNetLab)
#include "tst_netlab.moc"
