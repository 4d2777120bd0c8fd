#include "exporter/TargetNetworks.h"

#include <QTest>

// Where a probe may send a check: the networks listed, or those this
// machine is directly on.
class TestTargetNetworks : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void allows_data();
    void allows();
};

void TestTargetNetworks::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("networks");

    QTest::newRow("one network") << QStringLiteral("10.1.0.0/16") << true << QStringList{QStringLiteral("10.1.0.0/16")};
    QTest::newRow("host bits dropped") << QStringLiteral("10.1.2.3/16") << true
                                       << QStringList{QStringLiteral("10.1.0.0/16")};
    QTest::newRow("a bare address is one host") << QStringLiteral("192.0.2.7") << true
                                                << QStringList{QStringLiteral("192.0.2.7/32")};
    QTest::newRow("a list with spaces") << QStringLiteral("10.0.0.0/8, 192.0.2.7") << true
                                        << QStringList{QStringLiteral("10.0.0.0/8"), QStringLiteral("192.0.2.7/32")};
    QTest::newRow("everything") << QStringLiteral("0.0.0.0/0") << true << QStringList{QStringLiteral("0.0.0.0/0")};
    QTest::newRow("empty") << QString() << false << QStringList();
    QTest::newRow("empty entry") << QStringLiteral("10.0.0.0/8,") << false << QStringList();
    QTest::newRow("prefix too long") << QStringLiteral("10.0.0.0/33") << false << QStringList();
    QTest::newRow("prefix not a number") << QStringLiteral("10.0.0.0/x") << false << QStringList();
    QTest::newRow("prefix signed") << QStringLiteral("10.0.0.0/+8") << false << QStringList();
    QTest::newRow("no prefix after the slash") << QStringLiteral("10.0.0.0/") << false << QStringList();
    QTest::newRow("IPv6") << QStringLiteral("2001:db8::/32") << false << QStringList();
    QTest::newRow("host name") << QStringLiteral("router.lan") << false << QStringList();
}

void TestTargetNetworks::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QStringList, networks);

    const std::optional<TargetNetworks> parsed = TargetNetworks::parse(text);
    QCOMPARE(parsed.has_value(), valid);
    if (!valid)
        return;
    QStringList written;
    for (const TargetNetworks::Network &network : parsed->networks())
        written.append(network.first.toString() + QLatin1Char('/') + QString::number(network.second));
    QCOMPARE(written, networks);
}

void TestTargetNetworks::allows_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("on this machine's subnet") << QString() << QStringLiteral("192.0.2.2") << true;
    QTest::newRow("on its other subnet") << QString() << QStringLiteral("198.51.100.200") << true;
    QTest::newRow("beyond its subnets") << QString() << QStringLiteral("203.0.113.2") << false;
    QTest::newRow("listed network") << QStringLiteral("203.0.113.0/24") << QStringLiteral("203.0.113.2") << true;
    QTest::newRow("a list replaces the subnets") << QStringLiteral("203.0.113.0/24") << QStringLiteral("192.0.2.2")
                                                 << false;
    QTest::newRow("listed host") << QStringLiteral("10.9.8.7") << QStringLiteral("10.9.8.7") << true;
    QTest::newRow("beside the listed host") << QStringLiteral("10.9.8.7") << QStringLiteral("10.9.8.6") << false;
}

void TestTargetNetworks::allows()
{
    QFETCH(QString, listed);
    QFETCH(QString, target);
    QFETCH(bool, allowed);

    QNetworkAddressEntry first;
    first.setIp(QHostAddress(QStringLiteral("192.0.2.1")));
    first.setPrefixLength(24);
    QNetworkAddressEntry second;
    second.setIp(QHostAddress(QStringLiteral("198.51.100.1")));
    second.setPrefixLength(24);
    const TargetNetworks targets = listed.isEmpty() ? TargetNetworks() : *TargetNetworks::parse(listed);
    QCOMPARE(targets.allows(QHostAddress(target), {first, second}), allowed);
    if (!allowed)
        QVERIFY(!targets.refusalText().isEmpty());
}

QTEST_GUILESS_MAIN(TestTargetNetworks)
#include "tst_targetnetworks.moc"
