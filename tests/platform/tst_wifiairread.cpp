#include <AirFindings.h>
#include <ChannelSurvey.h>
#include <NeighbourScan.h>
#include <WifiAir.h>
#include <WifiFacts.h>

#include <QTest>

#include <net/if.h>

// Reading the air from the kernel in a network namespace of its own,
// where this machine has no wireless interface whatever its radio: an
// empty air, no finding, and no harm from asking about an interface that
// is no radio.
class TestWifiAirRead : public QObject
{
    Q_OBJECT

private slots:
    void noWifiInterface();
    void interfaceThatIsNoRadio();
};

void TestWifiAirRead::noWifiInterface()
{
    const WifiFacts facts = WifiFacts::read();
    QVERIFY(!facts.connected);
    const ChannelSurvey start = ChannelSurvey::read(facts);
    QCOMPARE(start.state, ChannelSurvey::State::NoRadio);
    QVERIFY(!NeighbourScan::readFor(facts).read);

    const WifiAir air = WifiAir::read(facts, start);
    QCOMPARE(air.radio, facts.radio);
    QVERIFY(!air.connected);
    QCOMPARE(air.occupancy.state, ChannelOccupancy::State::NoRadio);
    QVERIFY(!air.scanned);
    QVERIFY(air.nearest.empty());
    QVERIFY(!AirFindings::busyChannel(air));
    QVERIFY(!AirFindings::overlappingNeighbour(air));
    QVERIFY(!AirFindings::fasterBand(air));
    QVERIFY(!AirFindings::quieterChannel(air));
}

// Facts that claim a link on loopback: the kernel has no survey and no
// scan results for it (or no wireless stack at all).
void TestWifiAirRead::interfaceThatIsNoRadio()
{
    WifiFacts facts;
    facts.radio = true;
    facts.connected = true;
    facts.interfaceIndex = if_nametoindex("lo");
    QVERIFY(facts.interfaceIndex != 0);
    facts.frequencyMHz = 2437;
    facts.channelWidthMHz = 20;

    const ChannelSurvey survey = ChannelSurvey::read(facts);
    QVERIFY(survey.state != ChannelSurvey::State::Read);
    const NeighbourScan scan = NeighbourScan::readFor(facts);
    QVERIFY(!scan.read);
    QVERIFY(scan.networks.empty());

    const WifiAir air = WifiAir::read(facts, survey);
    QVERIFY(air.occupancy.state == ChannelOccupancy::State::NoRadio
            || air.occupancy.state == ChannelOccupancy::State::NotOffered);
    QVERIFY(air.nearest.empty());
    QCOMPARE(air.summary.others, 0);
    QVERIFY(!AirFindings::busyChannel(air));
    QVERIFY(!AirFindings::quieterChannel(air));
}

QTEST_GUILESS_MAIN(TestWifiAirRead)
#include "tst_wifiairread.moc"
