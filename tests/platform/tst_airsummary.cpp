#include "harness/AirFixture.h"

#include <AirFindings.h>
#include <AirSummary.h>
#include <NeighbourScan.h>
#include <SsidText.h>
#include <WifiAir.h>
#include <WifiFacts.h>

#include <QTest>

// The networks around a link summed up against its channel, and what a
// diagnosis may say of them, as tables with their boundary rows.
class TestAirSummary : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
    void busyChannel_data();
    void busyChannel();
    void overlappingNeighbour_data();
    void overlappingNeighbour();
    void fasterBand_data();
    void fasterBand();
    void quieterChannel_data();
    void quieterChannel();
    void noRadioIsQuiet();
    void airOfACrowdedLink();
    void nearestAreTheStrongest();
    void linkChannelFromTheScan();
};

namespace {

const std::string ownSsid = "home";
const std::string ownBssid = "02:00:00:00:00:aa";

// A network written as "name MHz dBm [width@centre] [ours|ownbssid]"; "~"
// names a hidden one. Each gets a BSSID of its own from its place in the
// list, but the link's own network (ours: associated; ownbssid: only its
// BSSID).
NeighbourNetwork network(const QString &line, int index)
{
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    NeighbourNetwork n;
    n.ssid = fields[0] == QLatin1String("~") ? std::string() : fields[0].toStdString();
    n.frequencyMHz = fields[1].toInt();
    n.signalMbm = qRound(fields[2].toDouble() * 100);
    n.bssid = QStringLiteral("02:00:00:00:01:%1").arg(index, 2, 16, QLatin1Char('0')).toStdString();
    for (const QString &field : fields.mid(3)) {
        if (field == QLatin1String("ours") || field == QLatin1String("ownbssid")) {
            n.associated = field == QLatin1String("ours");
            n.bssid = ownBssid;
        } else if (field.contains(QLatin1Char('@'))) {
            n.widthMHz = field.section(QLatin1Char('@'), 0, 0).toInt();
            n.centreMHz = field.section(QLatin1Char('@'), 1, 1).toInt();
        }
    }
    return n;
}

std::vector<NeighbourNetwork> networks(const QStringList &lines)
{
    std::vector<NeighbourNetwork> list;
    for (int i = 0; i < lines.size(); ++i)
        list.push_back(network(lines[i], i));
    return list;
}

NeighbourScan scanOf(const QStringList &lines)
{
    NeighbourScan scan;
    for (const NeighbourNetwork &n : networks(lines))
        scan.add(n);
    return scan;
}

QString nameOf(const std::optional<NeighbourNetwork> &n)
{
    if (!n)
        return QStringLiteral("-");
    return QStringLiteral("%1@%2").arg(QString::fromStdString(SsidText::printable(n->ssid))).arg(n->frequencyMHz);
}

QString describe(const AirSummary &s)
{
    return QStringLiteral("others %1, on %2 %3, overlapping %4 %5, other band %6, quieter %7")
        .arg(s.others)
        .arg(s.onChannel)
        .arg(nameOf(s.strongestOnChannel))
        .arg(s.overlapping)
        .arg(nameOf(s.strongestOverlapping), nameOf(s.sameNetworkOtherBand),
             s.quieterChannel ? QString::number(*s.quieterChannel) : QStringLiteral("-"));
}

WifiAir connectedAir(int primaryMHz)
{
    WifiAir air;
    air.radio = true;
    air.connected = true;
    air.channel = ChannelSpan::of(primaryMHz, 20, primaryMHz);
    return air;
}

std::optional<NeighbourNetwork> heard(int frequencyMHz, int signalMbm)
{
    NeighbourNetwork n;
    n.bssid = "02:00:00:00:02:01";
    n.ssid = ownSsid;
    n.frequencyMHz = frequencyMHz;
    n.signalMbm = signalMbm;
    return n;
}

} // namespace

using Networks = std::vector<NeighbourNetwork>;
Q_DECLARE_METATYPE(Networks)

void TestAirSummary::summary_data()
{
    // The link's channel as primary, width, centre.
    QTest::addColumn<QList<int>>("own");
    QTest::addColumn<Networks>("around");
    QTest::addColumn<QString>("expected");

    const QList<int> channel6{2437, 20, 2437};
    QTest::newRow("crowded 2.4 GHz") << channel6 << AirFixture::crowdedScan().networks
        << "others 7, on 2 cafe\\x0d\\x0a\\x1b[2J\\xff@2437, overlapping 2 flat3@2442, other band home@5180, quieter 1";
    QTest::newRow("alone") << channel6 << networks(QStringList{"home 2437 -50 ours"})
                           << "others 0, on 0 -, overlapping 0 -, other band -, quieter -";
    QTest::newRow("own BSSID without the associated mark is still ours")
        << channel6 << networks(QStringList{"home 2437 -50 ownbssid", "a 2437 -60"})
        << "others 1, on 1 a@2437, overlapping 0 -, other band -, quieter 1";
    QTest::newRow("already on the quietest channel")
        << QList<int>{2412, 20, 2412} << networks(QStringList{"a 2437 -60", "b 2462 -60"})
        << "others 2, on 0 -, overlapping 0 -, other band -, quieter -";
    QTest::newRow("as many neighbours elsewhere: not clearly quieter")
        << channel6 << networks(QStringList{"a 2437 -70", "b 2412 -90", "c 2462 -90"})
        << "others 3, on 1 a@2437, overlapping 0 -, other band -, quieter -";
    QTest::newRow("fewer but louder: not clearly quieter")
        << channel6 << networks(QStringList{"a 2437 -80", "b 2437 -80", "c 2412 -60", "d 2462 -60"})
        << "others 4, on 2 a@2437, overlapping 0 -, other band -, quieter -";
    QTest::newRow("fewer and none louder: quieter")
        << channel6 << networks(QStringList{"a 2437 -70", "b 2437 -70", "c 2412 -70", "d 2462 -75"})
        << "others 4, on 2 a@2437, overlapping 0 -, other band -, quieter 11";
    QTest::newRow("a wide neighbour on 1 reaches 6")
        << channel6 << networks(QStringList{"wide 2412 -70 40@2422"})
        << "others 1, on 0 -, overlapping 1 wide@2412, other band -, quieter 11";
    QTest::newRow("5 GHz: a neighbour inside the link's 80 MHz")
        << QList<int>{5180, 80, 5210} << networks(QStringList{"a 5200 -70", "b 5260 -50", "c 5180 -80"})
        << "others 3, on 1 c@5180, overlapping 1 a@5200, other band -, quieter -";
    QTest::newRow("5 GHz: the link's 2.4 GHz twin is another band")
        << QList<int>{5180, 80, 5210} << networks(QStringList{"home 2437 -40", "home 5955 -75"})
        << "others 2, on 0 -, overlapping 0 -, other band home@2437, quieter -";
    QTest::newRow("same name on the same band is no other band")
        << channel6 << networks(QStringList{"home 2412 -60"}) << "others 1, on 0 -, overlapping 0 -, other band -, quieter -";
    QTest::newRow("a hidden network is no twin") << channel6 << networks(QStringList{"~ 5180 -50"})
                                                  << "others 1, on 0 -, overlapping 0 -, other band -, quieter -";
    QTest::newRow("no link channel, no summary") << QList<int>{0, 20, 0} << AirFixture::crowdedScan().networks
                                                 << "others 0, on 0 -, overlapping 0 -, other band -, quieter -";
}

void TestAirSummary::summary()
{
    QFETCH(QList<int>, own);
    QFETCH(Networks, around);
    QFETCH(QString, expected);
    const AirSummary summary = AirSummary::of(ChannelSpan::of(own[0], own[1], own[2]), ownSsid, ownBssid, around);
    QCOMPARE(describe(summary), expected);
}

void TestAirSummary::busyChannel_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("busy");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("finding");
    const int measured = int(ChannelOccupancy::State::Measured);
    QTest::newRow("busy half the time") << measured << 0.5 << true << false;
    QTest::newRow("busy just over half") << measured << 0.501 << true << true;
    QTest::newRow("busy all the time") << measured << 1.0 << true << true;
    QTest::newRow("no busy time counted") << measured << -1.0 << true << false;
    QTest::newRow("unknown") << int(ChannelOccupancy::State::Unknown) << 0.9 << true << false;
    QTest::newRow("not connected") << measured << 0.9 << false << false;
}

void TestAirSummary::busyChannel()
{
    QFETCH(int, state);
    QFETCH(double, busy);
    QFETCH(bool, connected);
    QFETCH(bool, finding);
    WifiAir air = connectedAir(2437);
    air.connected = connected;
    air.occupancy.state = ChannelOccupancy::State(state);
    air.occupancy.measuredMs = 40000;
    if (busy >= 0)
        air.occupancy.busyShare = busy;
    QCOMPARE(AirFindings::busyChannel(air), finding);
}

void TestAirSummary::overlappingNeighbour_data()
{
    QTest::addColumn<int>("ownMHz");
    QTest::addColumn<int>("neighbourMbm"); // 0: none
    QTest::addColumn<bool>("finding");
    QTest::newRow("2.4 GHz, audible") << 2437 << -8200 << true;
    QTest::newRow("2.4 GHz, just too faint") << 2437 << -8300 << false;
    QTest::newRow("2.4 GHz, loud") << 2437 << -4000 << true;
    QTest::newRow("2.4 GHz, none") << 2437 << 0 << false;
    QTest::newRow("5 GHz is no 2.4 GHz crowd") << 5180 << -4000 << false;
}

void TestAirSummary::overlappingNeighbour()
{
    QFETCH(int, ownMHz);
    QFETCH(int, neighbourMbm);
    QFETCH(bool, finding);
    WifiAir air = connectedAir(ownMHz);
    if (neighbourMbm != 0)
        air.summary.strongestOverlapping = heard(ownMHz + 5, neighbourMbm);
    const auto found = AirFindings::overlappingNeighbour(air);
    QCOMPARE(found.has_value(), finding);
    if (found)
        QCOMPARE(found->signalMbm, std::optional<int>(neighbourMbm));
}

void TestAirSummary::fasterBand_data()
{
    QTest::addColumn<int>("ownMHz");
    QTest::addColumn<int>("otherMHz");
    QTest::addColumn<int>("otherMbm");
    QTest::addColumn<bool>("finding");
    QTest::newRow("5 GHz usable") << 2437 << 5180 << -7000 << true;
    QTest::newRow("5 GHz just too weak") << 2437 << 5180 << -7100 << false;
    QTest::newRow("5 GHz, -70.49 dBm rounds to -70") << 2437 << 5180 << -7049 << true;
    QTest::newRow("5 GHz, -70.5 dBm rounds to -71") << 2437 << 5180 << -7050 << false;
    QTest::newRow("6 GHz usable") << 2437 << 5955 << -6500 << true;
    QTest::newRow("on 5 GHz, a 2.4 GHz twin is no faster band") << 5180 << 2437 << -4000 << false;
    QTest::newRow("60 GHz is no band to move to") << 2437 << 60480 << -4000 << false;
}

void TestAirSummary::fasterBand()
{
    QFETCH(int, ownMHz);
    QFETCH(int, otherMHz);
    QFETCH(int, otherMbm);
    QFETCH(bool, finding);
    WifiAir air = connectedAir(ownMHz);
    air.summary.sameNetworkOtherBand = heard(otherMHz, otherMbm);
    QCOMPARE(AirFindings::fasterBand(air).has_value(), finding);
}

void TestAirSummary::quieterChannel_data()
{
    QTest::addColumn<int>("ownMHz");
    QTest::addColumn<int>("quieter"); // 0: none
    QTest::addColumn<int>("finding"); // 0: none
    QTest::newRow("2.4 GHz, 11 is quieter") << 2437 << 11 << 11;
    QTest::newRow("2.4 GHz, none") << 2437 << 0 << 0;
    QTest::newRow("5 GHz never") << 5180 << 11 << 0;
}

void TestAirSummary::quieterChannel()
{
    QFETCH(int, ownMHz);
    QFETCH(int, quieter);
    QFETCH(int, finding);
    WifiAir air = connectedAir(ownMHz);
    if (quieter != 0)
        air.summary.quieterChannel = quieter;
    QCOMPARE(AirFindings::quieterChannel(air).value_or(0), finding);
}

// Without a connected radio nothing is found, whatever the air holds.
void TestAirSummary::noRadioIsQuiet()
{
    const WifiAir none;
    QVERIFY(!AirFindings::busyChannel(none));
    QVERIFY(!AirFindings::overlappingNeighbour(none));
    QVERIFY(!AirFindings::fasterBand(none));
    QVERIFY(!AirFindings::quieterChannel(none));

    WifiFacts facts;
    facts.radio = true;
    ChannelOccupancy busy;
    busy.state = ChannelOccupancy::State::Measured;
    busy.busyShare = 0.9;
    const WifiAir disconnected = WifiAir::of(facts, busy, AirFixture::crowdedScan());
    QVERIFY(disconnected.radio);
    QVERIFY(!disconnected.connected);
    QVERIFY(disconnected.nearest.empty());
    QCOMPARE(disconnected.summary.others, 0);
    QVERIFY(!AirFindings::busyChannel(disconnected));
    QVERIFY(!AirFindings::overlappingNeighbour(disconnected));
    QVERIFY(!AirFindings::fasterBand(disconnected));
    QVERIFY(!AirFindings::quieterChannel(disconnected));
}

// The crowded fixture as a check ends it: every finding the air can give.
void TestAirSummary::airOfACrowdedLink()
{
    const WifiAir air = AirFixture::crowdedAir();
    QCOMPARE(air.listed, 8);
    QCOMPARE(air.channel.primaryMHz, 2437);
    QVERIFY(AirFindings::busyChannel(air));
    QCOMPARE(nameOf(AirFindings::overlappingNeighbour(air)), QStringLiteral("flat3@2442"));
    QCOMPARE(nameOf(AirFindings::fasterBand(air)), QStringLiteral("home@5180"));
    QCOMPARE(AirFindings::quieterChannel(air), std::optional<int>(1));
}

// The nearest are the strongest, the link's own among them, at most
// maxNearest, in a fixed order when signals tie.
void TestAirSummary::nearestAreTheStrongest()
{
    WifiFacts facts;
    facts.connected = true;
    facts.frequencyMHz = 2437;
    facts.channelWidthMHz = 20;
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("n%1 2412 %2").arg(i).arg(-40 - i / 2);
    lines << "home 2437 -60 ours";

    const WifiAir air = WifiAir::of(facts, ChannelOccupancy(), scanOf(lines));
    QCOMPARE(int(air.nearest.size()), WifiAir::maxNearest);
    QStringList names;
    for (const NeighbourNetwork &n : air.nearest)
        names << QString::fromStdString(n.ssid);
    QCOMPARE(names, (QStringList{"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"}));

    const WifiAir few = WifiAir::of(facts, ChannelOccupancy(), scanOf({"a 2412 -90", "home 2437 -60 ours"}));
    QCOMPARE(int(few.nearest.size()), 2);
    QVERIFY(few.nearest[0].associated);
}

// Where the radio does not tell its channel's width, the scan's entry of
// the network it is associated with does.
void TestAirSummary::linkChannelFromTheScan()
{
    WifiFacts facts;
    facts.connected = true;
    facts.frequencyMHz = 5180;
    const NeighbourScan scan = scanOf({"home 5180 -50 80@5210 ours", "a 5220 -70"});
    const WifiAir air = WifiAir::of(facts, ChannelOccupancy(), scan);
    QCOMPARE(air.channel.widthMHz, 80);
    QCOMPARE(air.channel.centreMHz, 5210);
    QCOMPARE(air.summary.overlapping, 1);

    facts.channelWidthMHz = 20;
    facts.centreFrequencyMHz = 5180;
    QCOMPARE(WifiAir::of(facts, ChannelOccupancy(), scan).summary.overlapping, 0);
}

QTEST_GUILESS_MAIN(TestAirSummary)
#include "tst_airsummary.moc"
