#include "check/NetworkWatch.h"
#include "common/LocalNetwork.h"

#include "harness/NetLab.h"
#include "harness/ProcessFootprint.h"

#include <Skylane.h>

#include <QSignalSpy>
#include <QTest>

// This machine's IPv4 addresses, read in test hosts with known interfaces,
// and the SSID where there is no Wi-Fi.
class TestLocalNetwork : public QObject
{
    Q_OBJECT

private slots:
    void noAddressBesideLoopback();
    void addressesOfHost_data();
    void addressesOfHost();
    void noWifiMeansNoSsid();
    void failedListingIsNoChange();
};

namespace {

QStringList texts(const QList<QHostAddress> &addresses)
{
    QStringList result;
    for (const QHostAddress &address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            result.append(QStringLiteral("not IPv4: ") + address.toString());
        else
            result.append(address.toString());
    }
    return result;
}

} // namespace

void TestLocalNetwork::noAddressBesideLoopback()
{
    // The namespace of the test itself: loopback only.
    QVERIFY2(NetLab::inPrivateNamespace(), "runs only in a private network namespace");
    QVERIFY(localIpv4Strings().isEmpty());
    QVERIFY(localIpv4Addresses().isEmpty());
}

void TestLocalNetwork::addressesOfHost_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two links") << QString() << QStringList{QStringLiteral("192.0.2.1"), QStringLiteral("198.51.100.1")};
    QTest::newRow("second address on a link")
        << QStringLiteral("ip addr add 192.0.2.77/24 dev eth0")
        << QStringList{QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.77"), QStringLiteral("198.51.100.1")};
    QTest::newRow("a link down") << QStringLiteral("ip link set eth1 down") << QStringList{QStringLiteral("192.0.2.1")};
    QTest::newRow("IPv6 only")
        << QStringLiteral("ip -4 addr flush dev eth0 && ip -4 addr flush dev eth1 && ip -6 addr add 2001:db8::1/64 dev eth0")
        << QStringList();
}

void TestLocalNetwork::addressesOfHost()
{
    QFETCH(QString, setUp);
    QFETCH(QStringList, expected);

    NetLab lab(2, 2);
    NETLAB_VERIFY(lab);
    if (!setUp.isEmpty()) {
        QByteArray output;
        QVERIFY2(lab.run(0, setUp, &output) == 0, output.constData());
    }

    NetLab::Scope inside(lab, 0);
    QCOMPARE(localIpv4Strings(), expected);
    QCOMPARE(texts(localIpv4Addresses()), expected);
}

// Without a descriptor to spare the interfaces cannot be listed: the watch
// takes that for not knowing, not for every address gone.
void TestLocalNetwork::failedListingIsNoChange()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    NetworkWatch watch;
    QCOMPARE(watch.addresses(), QStringList{lab.address(0)});
    QSignalSpy changed(&watch, &NetworkWatch::changed);

    DescriptorsTaken shortage;
    QVERIFY(shortage.isTaken());
    QStringList listed;
    const bool couldList = listLocalIpv4Strings(&listed);
    watch.check();
    shortage.release();

    QVERIFY(!couldList);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(watch.addresses(), QStringList{lab.address(0)});
    QVERIFY(listLocalIpv4Strings(&listed));
    QCOMPARE(listed, QStringList{lab.address(0)});
}

void TestLocalNetwork::noWifiMeansNoSsid()
{
    char ssid[32];
    std::fill(std::begin(ssid), std::end(ssid), '#');
    int length = -1;
    int other = -1;
    QVERIFY(getCurConnectedWifi(ssid, &length, &other) < 0);
    QCOMPARE(length, -1);
    QCOMPARE(ssid[0], '#');
    QCOMPARE(currentWifiSsid(), QString());
}

QTEST_GUILESS_MAIN(TestLocalNetwork)
#include "tst_localnetwork.moc"
