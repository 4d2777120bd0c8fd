#include "Nl80211Reply.h"

#include <QTest>

#include <linux/nl80211.h>
#include <netlink/genl/genl.h>

#include <memory>

// Feeds the nl80211 reply parser interface descriptions built here, as the
// kernel would send them for a dump of the wireless interfaces.
class TestWifiSsid : public QObject
{
    Q_OBJECT

private slots:
    void parsesReply_data();
    void parsesReply();
};

namespace {

const int anyFamilyId = 0x1c;
const char guardByte = '#';

struct MsgDeleter {
    void operator()(nl_msg *msg) const { nlmsg_free(msg); }
};
using Msg = std::unique_ptr<nl_msg, MsgDeleter>;

// An interface description; a negative type or a null ssid leaves that
// attribute out.
Msg interfaceReply(int type, const QByteArray *ssid)
{
    Msg msg(nlmsg_alloc());
    genlmsg_put(msg.get(), 0, 0, anyFamilyId, 0, 0, NL80211_CMD_NEW_INTERFACE, 0);
    nla_put_u32(msg.get(), NL80211_ATTR_IFINDEX, 3);
    nla_put_string(msg.get(), NL80211_ATTR_IFNAME, "wlan0");
    if (type >= 0)
        nla_put_u32(msg.get(), NL80211_ATTR_IFTYPE, quint32(type));
    if (ssid)
        nla_put(msg.get(), NL80211_ATTR_SSID, ssid->size(), ssid->constData());
    return msg;
}

} // namespace

void TestWifiSsid::parsesReply_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("hasSsid");
    QTest::addColumn<QByteArray>("ssid");
    QTest::addColumn<bool>("found");

    const int station = NL80211_IFTYPE_STATION;
    QTest::newRow("empty SSID") << station << true << QByteArray() << true;
    QTest::newRow("one byte") << station << true << QByteArray("x") << true;
    QTest::newRow("32 bytes") << station << true << QByteArray(32, 'w') << true;
    QTest::newRow("not UTF-8, with NUL") << station << true << QByteArray("\xff\xfe\x00\x80" "caf\xe9", 8) << true;
    QTest::newRow("no SSID: not connected") << station << false << QByteArray() << false;
    QTest::newRow("33 bytes: malformed") << station << true << QByteArray(33, 'w') << false;
    QTest::newRow("far too long") << station << true << QByteArray(200, 'w') << false;
    QTest::newRow("access point") << int(NL80211_IFTYPE_AP) << true << QByteArray("MyAP") << false;
    QTest::newRow("no interface type") << -1 << true << QByteArray("Home") << false;
}

void TestWifiSsid::parsesReply()
{
    QFETCH(int, type);
    QFETCH(bool, hasSsid);
    QFETCH(QByteArray, ssid);
    QFETCH(bool, found);

    const Msg reply = interfaceReply(type, hasSsid ? &ssid : nullptr);
    QVERIFY(reply);

    // Guard bytes behind the 32-byte buffer catch any write past its end.
    char buffer[maxSsidBytes + 8];
    std::fill(std::begin(buffer), std::end(buffer), guardByte);
    int length = -1;

    const int result = ssidOfConnectedStation(reply.get(), buffer, &length);
    if (found) {
        QCOMPARE(result, 0);
        QCOMPARE(length, ssid.size());
        QCOMPARE(QByteArray(buffer, length), ssid);
    } else {
        QVERIFY(result < 0);
        QCOMPARE(length, -1);
    }
    const int untouchedFrom = found ? int(ssid.size()) : 0;
    for (int i = untouchedFrom; i < int(sizeof(buffer)); ++i)
        QCOMPARE(buffer[i], guardByte);
}

QTEST_GUILESS_MAIN(TestWifiSsid)
#include "tst_wifissid.moc"
