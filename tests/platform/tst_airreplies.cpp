#include <ChannelOccupancy.h>
#include <ChannelSurvey.h>
#include <NeighbourScan.h>
#include <Nl80211Reply.h>
#include <SsidText.h>
#include <WifiFacts.h>

#include <QTest>

#include <linux/nl80211.h>
#include <netlink/genl/genl.h>

#include <memory>
#include <optional>

// The air as the kernel tells it: scan and survey dumps' replies built
// here with libnl as the kernel sends them (this machine has no radio),
// what a survey's two readings make of the channel's time, and the bound
// on the networks kept.
class TestAirReplies : public QObject
{
    Q_OBJECT

private slots:
    void scanReply_data();
    void scanReply();
    void notANetwork_data();
    void notANetwork();
    void surveyDump_data();
    void surveyDump();
    void occupancy_data();
    void occupancy();
    void crowdedScanKeepsTheStrongest();
    void linkCentreFrequency();
};

namespace {

const int anyFamilyId = 0x1c;

struct MsgDeleter {
    void operator()(nl_msg *msg) const { nlmsg_free(msg); }
};
using Msg = std::unique_ptr<nl_msg, MsgDeleter>;

Msg reply(quint8 command)
{
    Msg msg(nlmsg_alloc());
    genlmsg_put(msg.get(), 0, 0, anyFamilyId, 0, 0, command, 0);
    return msg;
}

QByteArray element(int id, const QByteArray &body)
{
    return QByteArray(1, char(id)) + QByteArray(1, char(body.size())) + body;
}

// One BSS of a scan dump as the kernel nests it; a field left out is not
// put.
struct Bss {
    QByteArray bssid = QByteArray::fromHex("02aabbccdd01");
    quint32 frequency = 2437;
    std::optional<qint32> signalMbm = -6100;
    std::optional<quint32> seenMsAgo = 1200;
    std::optional<quint32> status;
    QByteArray ies;
    bool iesAsBeacon = false; // only the beacon's elements
    bool signalAsByte = false;
};

Msg scanDumpReply(const Bss &bss)
{
    Msg msg = reply(NL80211_CMD_NEW_SCAN_RESULTS);
    nla_put_u32(msg.get(), NL80211_ATTR_IFINDEX, 3);
    nlattr *nest = nla_nest_start(msg.get(), NL80211_ATTR_BSS);
    if (!bss.bssid.isEmpty())
        nla_put(msg.get(), NL80211_BSS_BSSID, int(bss.bssid.size()), bss.bssid.constData());
    nla_put_u32(msg.get(), NL80211_BSS_FREQUENCY, bss.frequency);
    if (bss.signalMbm && bss.signalAsByte)
        nla_put_u8(msg.get(), NL80211_BSS_SIGNAL_MBM, quint8(*bss.signalMbm));
    else if (bss.signalMbm)
        nla_put_u32(msg.get(), NL80211_BSS_SIGNAL_MBM, quint32(*bss.signalMbm));
    if (bss.seenMsAgo)
        nla_put_u32(msg.get(), NL80211_BSS_SEEN_MS_AGO, *bss.seenMsAgo);
    if (bss.status)
        nla_put_u32(msg.get(), NL80211_BSS_STATUS, *bss.status);
    if (!bss.ies.isNull())
        nla_put(msg.get(), bss.iesAsBeacon ? NL80211_BSS_BEACON_IES : NL80211_BSS_INFORMATION_ELEMENTS,
                int(bss.ies.size()), bss.ies.constData());
    nla_nest_end(msg.get(), nest);
    return msg;
}

QString describe(const NeighbourNetwork &n)
{
    return QStringLiteral("%1 %2 ch%3 %4 %5 %6 '%7' %8 %9")
        .arg(QString::fromStdString(n.bssid))
        .arg(n.frequencyMHz)
        .arg(n.channel())
        .arg(n.signalMbm ? QString::number(*n.signalMbm / 100.0, 'f', 2) : QStringLiteral("-"))
        .arg(n.seenMsAgo ? QStringLiteral("%1ms").arg(*n.seenMsAgo) : QStringLiteral("-"))
        .arg(n.associated ? QStringLiteral("ours") : n.hidden() ? QStringLiteral("hidden") : QStringLiteral("other"))
        .arg(QString::fromStdString(SsidText::printable(n.ssid)))
        .arg(n.widthMHz ? QStringLiteral("%1@%2").arg(*n.widthMHz).arg(n.centreMHz.value_or(0)) : QStringLiteral("-"))
        .arg(n.load ? QStringLiteral("load %1/%2").arg(n.load->stations).arg(n.load->utilisation)
                    : QStringLiteral("-"));
}

// One channel of a survey dump; absent counters are not put.
struct SurveyChannel {
    quint32 frequency = 2437;
    bool inUse = false;
    std::optional<int> noise;
    std::optional<quint64> active, busy, receive, transmit;
    bool countersAsU32 = false; // too short to be read
};

Msg surveyDumpReply(const SurveyChannel &c)
{
    Msg msg = reply(NL80211_CMD_NEW_SURVEY_RESULTS);
    nla_put_u32(msg.get(), NL80211_ATTR_IFINDEX, 3);
    nlattr *nest = nla_nest_start(msg.get(), NL80211_ATTR_SURVEY_INFO);
    nla_put_u32(msg.get(), NL80211_SURVEY_INFO_FREQUENCY, c.frequency);
    if (c.inUse)
        nla_put_flag(msg.get(), NL80211_SURVEY_INFO_IN_USE);
    if (c.noise)
        nla_put_u8(msg.get(), NL80211_SURVEY_INFO_NOISE, quint8(*c.noise));
    const auto put = [&](int id, const std::optional<quint64> &value) {
        if (value && c.countersAsU32)
            nla_put_u32(msg.get(), id, quint32(*value));
        else if (value)
            nla_put_u64(msg.get(), id, *value);
    };
    put(NL80211_SURVEY_INFO_TIME, c.active);
    put(NL80211_SURVEY_INFO_TIME_BUSY, c.busy);
    put(NL80211_SURVEY_INFO_TIME_RX, c.receive);
    put(NL80211_SURVEY_INFO_TIME_TX, c.transmit);
    nla_nest_end(msg.get(), nest);
    return msg;
}

template <typename T>
QString orDash(const std::optional<T> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

QString describe(const ChannelSurvey &s)
{
    if (s.state == ChannelSurvey::State::NotOffered)
        return QStringLiteral("not offered");
    if (s.state == ChannelSurvey::State::NoRadio)
        return QStringLiteral("no radio");
    return QStringLiteral("%1%2 noise %3 active %4 busy %5 rx %6 tx %7")
        .arg(s.frequencyMHz)
        .arg(s.inUse ? QStringLiteral(" in use") : QString())
        .arg(orDash(s.noiseDbm), orDash(s.activeMs), orDash(s.busyMs), orDash(s.receiveMs), orDash(s.transmitMs));
}

ChannelSurvey reading(int frequency, quint64 active, std::optional<quint64> busy,
                      std::optional<quint64> receive = std::nullopt, std::optional<quint64> transmit = std::nullopt)
{
    ChannelSurvey s;
    s.state = ChannelSurvey::State::Read;
    s.frequencyMHz = frequency;
    s.inUse = true;
    s.noiseDbm = -95;
    s.activeMs = active;
    s.busyMs = busy;
    s.receiveMs = receive;
    s.transmitMs = transmit;
    return s;
}

ChannelSurvey stateOnly(ChannelSurvey::State state)
{
    ChannelSurvey s;
    s.state = state;
    return s;
}

QString describe(const ChannelOccupancy &o)
{
    static const char *const states[] = {"no radio", "not offered", "unknown", "measured"};
    QString text = QString::fromLatin1(states[int(o.state)]);
    if (o.state == ChannelOccupancy::State::Measured) {
        const auto share = [](const std::optional<double> &v) {
            return v ? QString::number(*v, 'f', 3) : QStringLiteral("-");
        };
        text += QStringLiteral(" %1 ms busy %2 rx %3 tx %4")
                    .arg(o.measuredMs)
                    .arg(share(o.busyShare), share(o.receiveShare), share(o.transmitShare));
    }
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Bss)
Q_DECLARE_METATYPE(SurveyChannel)
Q_DECLARE_METATYPE(ChannelSurvey)
using SurveyChannels = QList<SurveyChannel>;

void TestAirReplies::scanReply_data()
{
    QTest::addColumn<Bss>("bss");
    QTest::addColumn<QString>("expected");

    const QByteArray htOn6 = element(61, QByteArray::fromHex("0600") + QByteArray(20, '\0'));
    Bss neighbour;
    neighbour.ies = element(0, "cafe") + htOn6 + element(11, QByteArray::fromHex("0c00800000"));
    QTest::newRow("neighbour on channel 6 with its load")
        << neighbour << "02:aa:bb:cc:dd:01 2437 ch6 -61.00 1200ms other 'cafe' 20@2437 load 12/128";

    Bss ours = neighbour;
    ours.status = NL80211_BSS_STATUS_ASSOCIATED;
    ours.ies = element(0, "home") + htOn6;
    QTest::newRow("the network this machine is associated with")
        << ours << "02:aa:bb:cc:dd:01 2437 ch6 -61.00 1200ms ours 'home' 20@2437 -";

    Bss authenticated = ours;
    authenticated.status = NL80211_BSS_STATUS_AUTHENTICATED;
    QTest::newRow("authenticated is not associated")
        << authenticated << "02:aa:bb:cc:dd:01 2437 ch6 -61.00 1200ms other 'home' 20@2437 -";

    Bss fiveGhz;
    fiveGhz.frequency = 5180;
    fiveGhz.signalMbm = -7250;
    fiveGhz.ies = element(0, "home") + element(192, QByteArray::fromHex("012a00fcff"));
    QTest::newRow("5 GHz, 80 MHz") << fiveGhz << "02:aa:bb:cc:dd:01 5180 ch36 -72.50 1200ms other 'home' 80@5210 -";

    Bss hidden;
    hidden.ies = element(0, QByteArray(6, '\0'));
    hidden.iesAsBeacon = true;
    QTest::newRow("hidden name, beacon only")
        << hidden << "02:aa:bb:cc:dd:01 2437 ch6 -61.00 1200ms hidden '\\x00\\x00\\x00\\x00\\x00\\x00' - -";

    Bss hostile;
    hostile.ies = element(0, "evil\r\n\x1b[31mred\xff\xfe");
    QTest::newRow("hostile name: control characters, invalid UTF-8")
        << hostile << "02:aa:bb:cc:dd:01 2437 ch6 -61.00 1200ms other 'evil\\x0d\\x0a\\x1b[31mred\\xff\\xfe' - -";

    Bss longest;
    longest.ies = element(0, QByteArray("\xe2\x98\x95").repeated(10) + "ab");
    QTest::newRow("name of 32 bytes")
        << longest << QStringLiteral("02:aa:bb:cc:dd:01 2437 ch6 -61.00 1200ms other '%1ab' - -")
                          .arg(QString(10, QChar(0x2615)));

    Bss tooLong;
    tooLong.ies = element(0, QByteArray(33, 'x'));
    QTest::newRow("name of 33 bytes is none") << tooLong << "02:aa:bb:cc:dd:01 2437 ch6 -61.00 1200ms hidden '' - -";

    Bss truncatedLoad = neighbour;
    truncatedLoad.ies = element(0, "cafe") + element(11, QByteArray::fromHex("0c0080"));
    QTest::newRow("BSS load truncated") << truncatedLoad << "02:aa:bb:cc:dd:01 2437 ch6 -61.00 1200ms other 'cafe' - -";

    Bss bare;
    bare.signalMbm.reset();
    bare.seenMsAgo.reset();
    bare.ies = QByteArray();
    QTest::newRow("no signal, age or elements") << bare << "02:aa:bb:cc:dd:01 2437 ch6 - - hidden '' - -";

    Bss shortSignal;
    shortSignal.signalAsByte = true;
    QTest::newRow("signal attribute too short") << shortSignal << "02:aa:bb:cc:dd:01 2437 ch6 - 1200ms hidden '' - -";
}

void TestAirReplies::scanReply()
{
    QFETCH(Bss, bss);
    QFETCH(QString, expected);
    NeighbourNetwork network;
    QVERIFY(readScanReply(scanDumpReply(bss).get(), &network));
    QCOMPARE(describe(network), expected);
}

void TestAirReplies::notANetwork_data()
{
    QTest::addColumn<Bss>("bss");
    Bss noBssid;
    noBssid.bssid.clear();
    QTest::newRow("no BSSID") << noBssid;
    Bss shortBssid;
    shortBssid.bssid = QByteArray::fromHex("02aabbccdd");
    QTest::newRow("BSSID of five bytes") << shortBssid;
    Bss noFrequency;
    noFrequency.frequency = 0;
    QTest::newRow("frequency 0") << noFrequency;
}

void TestAirReplies::notANetwork()
{
    QFETCH(Bss, bss);
    NeighbourNetwork network;
    network.bssid = "untouched";
    QVERIFY(!readScanReply(scanDumpReply(bss).get(), &network));
    QCOMPARE(network.bssid, std::string("untouched"));

    // A reply without the nested BSS at all.
    Msg empty = reply(NL80211_CMD_NEW_SCAN_RESULTS);
    nla_put_u32(empty.get(), NL80211_ATTR_IFINDEX, 3);
    QVERIFY(!readScanReply(empty.get(), &network));
}

void TestAirReplies::surveyDump_data()
{
    QTest::addColumn<SurveyChannels>("dump");
    QTest::addColumn<int>("connectedMHz");
    QTest::addColumn<QString>("expected");

    SurveyChannel other{2412, false, -96, 900, 100, 50, 10};
    SurveyChannel inUse{2437, true, -92, 40000, 24000, 20000, 3000};
    QTest::newRow("channel in use, with busy, receive and transmit time")
        << SurveyChannels{other, inUse} << 2437 << "2437 in use noise -92 active 40000 busy 24000 rx 20000 tx 3000";

    SurveyChannel timeOnly{2437, true, -90, 40000, {}, {}, {}};
    QTest::newRow("without busy time") << SurveyChannels{timeOnly} << 2437
                                       << "2437 in use noise -90 active 40000 busy - rx - tx -";

    SurveyChannel unflagged = inUse;
    unflagged.inUse = false;
    QTest::newRow("no flag: the connected frequency's")
        << SurveyChannels{other, unflagged, SurveyChannel{2462, false, -97, 5, 1, {}, {}}} << 2437
        << "2437 noise -92 active 40000 busy 24000 rx 20000 tx 3000";

    SurveyChannel moved{2462, true, -93, 700, 70, {}, {}};
    QTest::newRow("a flagged channel replaces one taken by frequency")
        << SurveyChannels{unflagged, moved} << 2437 << "2462 in use noise -93 active 700 busy 70 rx - tx -";

    SurveyChannel again{2437, false, -50, 1, 1, 1, 1};
    QTest::newRow("nothing replaces a flagged channel")
        << SurveyChannels{inUse, again, moved} << 2437 << "2437 in use noise -92 active 40000 busy 24000 rx 20000 tx 3000";

    QTest::newRow("no survey of the channel in use") << SurveyChannels{other} << 2437 << "not offered";
    QTest::newRow("connected frequency unknown: only a flagged one")
        << SurveyChannels{unflagged} << 0 << "not offered";
    QTest::newRow("empty dump") << SurveyChannels{} << 2437 << "not offered";

    SurveyChannel shortCounters = inUse;
    shortCounters.countersAsU32 = true;
    shortCounters.noise.reset();
    QTest::newRow("counters too short to be read") << SurveyChannels{shortCounters} << 2437
                                                   << "2437 in use noise - active - busy - rx - tx -";
}

void TestAirReplies::surveyDump()
{
    QFETCH(SurveyChannels, dump);
    QFETCH(int, connectedMHz);
    QFETCH(QString, expected);
    ChannelSurvey survey;
    survey.state = ChannelSurvey::State::NotOffered;
    for (const SurveyChannel &channel : dump)
        readSurveyReply(surveyDumpReply(channel).get(), connectedMHz, &survey);
    QCOMPARE(describe(survey), expected);
}

void TestAirReplies::occupancy_data()
{
    QTest::addColumn<ChannelSurvey>("start");
    QTest::addColumn<ChannelSurvey>("end");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a busy check") << reading(2437, 1000, 400, 300, 20) << reading(2437, 41000, 24400, 16300, 4020)
                                  << "measured 40000 ms busy 0.600 rx 0.400 tx 0.100";
    QTest::newRow("a quiet check") << reading(2437, 1000, 400) << reading(2437, 41000, 2400)
                                   << "measured 40000 ms busy 0.050 rx - tx -";
    QTest::newRow("without busy time") << reading(2437, 1000, {}) << reading(2437, 41000, {})
                                       << "measured 40000 ms busy - rx - tx -";
    QTest::newRow("busy all the time") << reading(2437, 0, 0) << reading(2437, 1000, 1000)
                                       << "measured 1000 ms busy 1.000 rx - tx -";
    QTest::newRow("busy time grew more than the time") << reading(2437, 0, 0) << reading(2437, 1000, 1001)
                                                       << "unknown";
    QTest::newRow("time went backwards") << reading(2437, 41000, 400) << reading(2437, 1000, 600) << "unknown";
    QTest::newRow("busy time went backwards") << reading(2437, 1000, 400) << reading(2437, 41000, 300) << "unknown";
    QTest::newRow("receive time went backwards") << reading(2437, 1000, 400, 300) << reading(2437, 41000, 800, 200)
                                                 << "unknown";
    QTest::newRow("no time passed") << reading(2437, 1000, 400) << reading(2437, 1000, 400) << "unknown";
    QTest::newRow("channel changed") << reading(2437, 1000, 400) << reading(2462, 41000, 2400) << "unknown";
    QTest::newRow("offered only at the end") << stateOnly(ChannelSurvey::State::NotOffered)
                                             << reading(2437, 41000, 2400) << "unknown";
    QTest::newRow("not offered") << stateOnly(ChannelSurvey::State::NotOffered)
                                 << stateOnly(ChannelSurvey::State::NotOffered) << "not offered";
    QTest::newRow("no radio") << stateOnly(ChannelSurvey::State::NoRadio) << stateOnly(ChannelSurvey::State::NoRadio)
                              << "no radio";
    QTest::newRow("link gone by the end") << reading(2437, 1000, 400) << stateOnly(ChannelSurvey::State::NoRadio)
                                          << "no radio";
}

void TestAirReplies::occupancy()
{
    QFETCH(ChannelSurvey, start);
    QFETCH(ChannelSurvey, end);
    QFETCH(QString, expected);
    const ChannelOccupancy occupancy = ChannelOccupancy::between(start, end);
    QCOMPARE(describe(occupancy), expected);
    if (end.state == ChannelSurvey::State::Read)
        QCOMPARE(occupancy.noiseDbm, end.noiseDbm);
}

// A place with more networks than are kept: the strongest stay, and so
// does the link's own however weak, while all are counted.
void TestAirReplies::crowdedScanKeepsTheStrongest()
{
    NeighbourScan scan;
    NeighbourNetwork ours;
    ours.bssid = "02:00:00:00:00:ff";
    ours.associated = true;
    ours.signalMbm = -9000;
    scan.add(ours);
    for (int i = 0; i < 100; ++i) {
        NeighbourNetwork n;
        n.bssid = QStringLiteral("02:00:00:00:00:%1").arg(i, 2, 16, QLatin1Char('0')).toStdString();
        n.signalMbm = -100 * (1 + (i * 37) % 100); // -1 to -100 dBm, shuffled
        scan.add(n);
    }
    NeighbourNetwork silent;
    silent.bssid = "02:00:00:00:01:00";
    scan.add(silent);

    QCOMPARE(scan.listed, 102);
    QCOMPARE(int(scan.networks.size()), NeighbourScan::maxNetworks);
    int weakestKept = 0;
    bool oursKept = false;
    for (const NeighbourNetwork &n : scan.networks) {
        if (n.associated) {
            oursKept = true;
            continue;
        }
        QVERIFY(n.signalMbm);
        weakestKept = std::min(weakestKept, *n.signalMbm);
    }
    QVERIFY(oursKept);
    // The 63 strongest of -1 to -100 dBm reach down to -63 dBm.
    QCOMPARE(weakestKept, -6300);
}

// The link's own channel: its width's centre comes with the interface.
void TestAirReplies::linkCentreFrequency()
{
    Msg msg = reply(NL80211_CMD_NEW_INTERFACE);
    nla_put_u32(msg.get(), NL80211_ATTR_IFINDEX, 3);
    nla_put_u32(msg.get(), NL80211_ATTR_IFTYPE, NL80211_IFTYPE_STATION);
    nla_put(msg.get(), NL80211_ATTR_SSID, 4, "home");
    nla_put_u32(msg.get(), NL80211_ATTR_WIPHY_FREQ, 5180);
    nla_put_u32(msg.get(), NL80211_ATTR_CHANNEL_WIDTH, NL80211_CHAN_WIDTH_80);
    nla_put_u32(msg.get(), NL80211_ATTR_CENTER_FREQ1, 5210);
    WifiFacts facts;
    QVERIFY(readInterfaceReply(msg.get(), &facts));
    QCOMPARE(facts.centreFrequencyMHz, std::optional<int>(5210));
}

QTEST_GUILESS_MAIN(TestAirReplies)
#include "tst_airreplies.moc"
