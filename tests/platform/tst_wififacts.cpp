#include "Nl80211Reply.h"
#include "WifiFacts.h"

#include <QTest>

#include <linux/nl80211.h>
#include <netlink/genl/genl.h>

#include <memory>

// The radio's facts from nl80211 replies built here as the kernel sends them
// (this machine has no radio), and the band and channel of a frequency.
class TestWifiFacts : public QObject
{
    Q_OBJECT

private slots:
    void stationFacts_data();
    void stationFacts();
    void notConnected();
    void channelOfFrequency_data();
    void channelOfFrequency();
    void noWifiInterface();
};

namespace {

const int anyFamilyId = 0x1c;

struct MsgDeleter {
    void operator()(nl_msg *msg) const { nlmsg_free(msg); }
};
using Msg = std::unique_ptr<nl_msg, MsgDeleter>;

Msg interfaceReply(bool withSsid, quint32 frequency, quint32 width)
{
    Msg msg(nlmsg_alloc());
    genlmsg_put(msg.get(), 0, 0, anyFamilyId, 0, 0, NL80211_CMD_NEW_INTERFACE, 0);
    nla_put_u32(msg.get(), NL80211_ATTR_IFINDEX, 3);
    nla_put_string(msg.get(), NL80211_ATTR_IFNAME, "wlp2s0");
    nla_put_u32(msg.get(), NL80211_ATTR_IFTYPE, NL80211_IFTYPE_STATION);
    if (withSsid)
        nla_put(msg.get(), NL80211_ATTR_SSID, 6, "office");
    nla_put_u32(msg.get(), NL80211_ATTR_WIPHY_FREQ, frequency);
    nla_put_u32(msg.get(), NL80211_ATTR_CHANNEL_WIDTH, width);
    return msg;
}

// A rate as the kernel nests it: attribute ids with their values, each put
// with the width the kernel uses for it.
struct RateAttr {
    int id;
    quint32 value;
};

void putRate(nl_msg *msg, int nestId, const QList<RateAttr> &attrs)
{
    nlattr *nest = nla_nest_start(msg, nestId);
    for (const RateAttr &a : attrs) {
        if (a.id == NL80211_RATE_INFO_BITRATE32)
            nla_put_u32(msg, a.id, a.value);
        else if (a.id == NL80211_RATE_INFO_BITRATE)
            nla_put_u16(msg, a.id, quint16(a.value));
        else
            nla_put_u8(msg, a.id, quint8(a.value));
    }
    nla_nest_end(msg, nest);
}

Msg stationReply(const QList<RateAttr> &transmit, const QList<RateAttr> &receive)
{
    Msg msg(nlmsg_alloc());
    genlmsg_put(msg.get(), 0, 0, anyFamilyId, 0, 0, NL80211_CMD_NEW_STATION, 0);
    const unsigned char bssid[6] = {0x02, 0xab, 0xcd, 0x00, 0x10, 0xff};
    nla_put(msg.get(), NL80211_ATTR_MAC, 6, bssid);
    nlattr *info = nla_nest_start(msg.get(), NL80211_ATTR_STA_INFO);
    nla_put_u8(msg.get(), NL80211_STA_INFO_SIGNAL, quint8(-52));
    nla_put_u8(msg.get(), NL80211_STA_INFO_SIGNAL_AVG, quint8(-54));
    putRate(msg.get(), NL80211_STA_INFO_TX_BITRATE, transmit);
    putRate(msg.get(), NL80211_STA_INFO_RX_BITRATE, receive);
    nla_put_u32(msg.get(), NL80211_STA_INFO_CONNECTED_TIME, 3600);
    nla_put_u32(msg.get(), NL80211_STA_INFO_TX_RETRIES, 12);
    nla_put_u32(msg.get(), NL80211_STA_INFO_TX_FAILED, 1);
    nla_nest_end(msg.get(), info);
    return msg;
}

// A rate as the report would name it: "866.7 VHT 9 2".
QString describe(const WifiRate &rate)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(rate.mbitPerSec ? QString::number(*rate.mbitPerSec, 'f', 1) : QStringLiteral("-"),
             rate.standard.empty() ? QStringLiteral("legacy") : QString::fromStdString(rate.standard),
             rate.mcs ? QString::number(*rate.mcs) : QStringLiteral("-"),
             rate.streams ? QString::number(*rate.streams) : QStringLiteral("-"));
}

} // namespace

using RateAttrs = QList<RateAttr>;
Q_DECLARE_METATYPE(RateAttrs)

void TestWifiFacts::stationFacts_data()
{
    QTest::addColumn<quint32>("frequency");
    QTest::addColumn<quint32>("width");
    QTest::addColumn<RateAttrs>("transmit");
    QTest::addColumn<RateAttrs>("receive");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("transmitText");
    QTest::addColumn<QString>("receiveText");

    QTest::newRow("Wi-Fi 6, 5 GHz") << 5180u << quint32(NL80211_CHAN_WIDTH_80)
        << RateAttrs{{NL80211_RATE_INFO_BITRATE32, 12010}, {NL80211_RATE_INFO_HE_MCS, 11}, {NL80211_RATE_INFO_HE_NSS, 2}}
        << RateAttrs{{NL80211_RATE_INFO_BITRATE, 8667}, {NL80211_RATE_INFO_VHT_MCS, 9}, {NL80211_RATE_INFO_VHT_NSS, 2}}
        << "5 GHz 36 80" << "1201.0 HE 11 2" << "866.7 VHT 9 2";
    QTest::newRow("Wi-Fi 4, 2.4 GHz: HT counts MCS across streams") << 2437u << quint32(NL80211_CHAN_WIDTH_20)
        << RateAttrs{{NL80211_RATE_INFO_BITRATE, 1300}, {NL80211_RATE_INFO_MCS, 15}}
        << RateAttrs{{NL80211_RATE_INFO_BITRATE, 650}, {NL80211_RATE_INFO_MCS, 7}}
        << "2.4 GHz 6 20" << "130.0 HT 7 2" << "65.0 HT 7 1";
    QTest::newRow("Wi-Fi 7, 6 GHz, 320 MHz") << 6135u << quint32(NL80211_CHAN_WIDTH_320)
        << RateAttrs{{NL80211_RATE_INFO_BITRATE32, 57646}, {NL80211_RATE_INFO_EHT_MCS, 13}, {NL80211_RATE_INFO_EHT_NSS, 2}}
        << RateAttrs{{NL80211_RATE_INFO_BITRATE32, 28823}, {NL80211_RATE_INFO_EHT_MCS, 13}, {NL80211_RATE_INFO_EHT_NSS, 1}}
        << "6 GHz 37 320" << "5764.6 EHT 13 2" << "2882.3 EHT 13 1";
    QTest::newRow("legacy rates, width not named") << 2412u << 99u
        << RateAttrs{{NL80211_RATE_INFO_BITRATE, 540}} << RateAttrs{}
        << "2.4 GHz 1 -" << "54.0 legacy - -" << "- legacy - -";
}

void TestWifiFacts::stationFacts()
{
    QFETCH(quint32, frequency);
    QFETCH(quint32, width);
    QFETCH(RateAttrs, transmit);
    QFETCH(RateAttrs, receive);
    QFETCH(QString, where);
    QFETCH(QString, transmitText);
    QFETCH(QString, receiveText);

    WifiFacts facts;
    QVERIFY(readInterfaceReply(interfaceReply(true, frequency, width).get(), &facts));
    QVERIFY(readStationReply(stationReply(transmit, receive).get(), &facts));

    QVERIFY(facts.connected);
    QCOMPARE(QString::fromStdString(facts.interface), QStringLiteral("wlp2s0"));
    QCOMPARE(facts.interfaceIndex, 3u);
    QCOMPARE(QString::fromStdString(facts.ssid), QStringLiteral("office"));
    QCOMPARE(QString::fromStdString(facts.bssid), QStringLiteral("02:ab:cd:00:10:ff"));
    QCOMPARE(QStringLiteral("%1 %2 %3").arg(QString::fromStdString(facts.band())).arg(facts.channel())
                 .arg(facts.channelWidthMHz ? QString::number(*facts.channelWidthMHz) : QStringLiteral("-")),
             where);
    QCOMPARE(facts.signalDbm, std::optional<int>(-52));
    QCOMPARE(facts.signalAverageDbm, std::optional<int>(-54));
    QCOMPARE(describe(facts.transmit), transmitText);
    QCOMPARE(describe(facts.receive), receiveText);
    QCOMPARE(facts.connectedSeconds, std::optional<std::uint32_t>(3600));
    QCOMPARE(facts.transmitRetries, std::optional<std::uint32_t>(12));
    QCOMPARE(facts.transmitFailed, std::optional<std::uint32_t>(1));

    // A second station in the dump is not the access point of the first.
    QVERIFY(!readStationReply(stationReply({}, {}).get(), &facts));
    QCOMPARE(describe(facts.transmit), transmitText);
}

// A station interface without an SSID is not connected; its facts stay
// unread, and so does anything it would have said.
void TestWifiFacts::notConnected()
{
    WifiFacts facts;
    QVERIFY(!readInterfaceReply(interfaceReply(false, 5180, NL80211_CHAN_WIDTH_80).get(), &facts));
    QVERIFY(!facts.connected);
    QVERIFY(facts.interface.empty());
    QVERIFY(!facts.frequencyMHz);
}

void TestWifiFacts::channelOfFrequency_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<QString>("band");
    QTest::addColumn<int>("channel");
    QTest::newRow("2.4 GHz, first") << 2412 << "2.4 GHz" << 1;
    QTest::newRow("2.4 GHz, 13") << 2472 << "2.4 GHz" << 13;
    QTest::newRow("2.4 GHz, Japan's 14") << 2484 << "2.4 GHz" << 14;
    QTest::newRow("5 GHz, 36") << 5180 << "5 GHz" << 36;
    QTest::newRow("5 GHz, 165") << 5825 << "5 GHz" << 165;
    QTest::newRow("6 GHz, 1") << 5955 << "6 GHz" << 1;
    QTest::newRow("6 GHz, 2 off the grid") << 5935 << "6 GHz" << 2;
    QTest::newRow("6 GHz, 233") << 7115 << "6 GHz" << 233;
    QTest::newRow("60 GHz, 2") << 60480 << "60 GHz" << 2;
    QTest::newRow("outside every band") << 900 << "" << 0;
}

void TestWifiFacts::channelOfFrequency()
{
    QFETCH(int, frequency);
    QFETCH(QString, band);
    QFETCH(int, channel);
    WifiFacts facts;
    facts.frequencyMHz = frequency;
    QCOMPARE(QString::fromStdString(facts.band()), band);
    QCOMPARE(facts.channel(), channel);
}

// In a network namespace of its own this machine has no wireless interface:
// the facts say not connected, whatever the radio.
void TestWifiFacts::noWifiInterface()
{
    const WifiFacts facts = WifiFacts::read();
    QVERIFY(!facts.connected);
    QVERIFY(facts.ssid.empty());
    QVERIFY(facts.bssid.empty());
}

QTEST_GUILESS_MAIN(TestWifiFacts)
#include "tst_wififacts.moc"
