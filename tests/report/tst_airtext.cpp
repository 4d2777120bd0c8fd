#include "harness/AirFixture.h"
#include "report/AirText.h"
#include "report/CheckReport.h"
#include "report/Diagnosis.h"
#include "report/ReportJson.h"
#include "report/ReportText.h"
#include "wire/WifiAirJson.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <functional>

Q_DECLARE_METATYPE(WifiAir)
Q_DECLARE_METATYPE(PeerFacts)

// The air around both machines' links as a report tells it: the text
// report's lines, the window's few words, and the JSON, for the crowded
// 2.4 GHz place and for a machine without a radio.
class TestAirText : public QObject
{
    Q_OBJECT

private slots:
    void crowdedLines();
    void firstLine_data();
    void firstLine();
    void networksLines_data();
    void networksLines();
    void peerLines_data();
    void peerLines();
    void glance_data();
    void glance();
    void crowdedReport();
    void reportWithoutRadio();
};

namespace {

WifiAir changed(const std::function<void(WifiAir &)> &change)
{
    WifiAir air = AirFixture::crowdedAir();
    change(air);
    return air;
}

PeerFacts told(const std::optional<WifiAir> &air)
{
    PeerFacts peer;
    peer.answer = PeerFacts::Answer::Offered;
    peer.air = air;
    return peer;
}

// A check that passed between two machines, this one amid `air`.
CheckReport checkAmid(const WifiAir &air, const PeerFacts &peer)
{
    CheckReport r;
    r.time = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7), QTimeZone(3600));
    r.peer = QStringLiteral("192.0.2.2");
    r.upnp = r.ports = r.bandwidthStage = CheckReport::Stage{CheckReport::Outcome::Passed, 2000};
    r.mSearchReceived = r.notifyReceived = true;
    if (air.connected)
        r.wifiAtStart = r.wifiAtEnd = AirFixture::crowdedFacts();
    r.air = air;
    r.peerFacts = peer;
    r.peerFacts.mSearchAnsweredSecondsAgo = 2.5;
    r.diagnosis = Diagnosis::explain(r);
    r.findingIds = Diagnosis::findings(r);
    return r;
}

// The lines of a report's text from the one beginning with `first`, while
// `keep` holds.
QStringList linesFrom(const QString &text, const QString &first, const std::function<bool(const QString &)> &keep)
{
    const QStringList all = text.split(QLatin1Char('\n'));
    QStringList lines;
    for (qsizetype i = all.indexOf(first); i >= 0 && i < all.size() && (lines.isEmpty() || keep(all.at(i))); ++i)
        lines << all.at(i);
    return lines;
}

bool indented(const QString &line)
{
    return line.startsWith(QLatin1String("  "));
}

} // namespace

void TestAirText::crowdedLines()
{
    const QStringList lines = AirText::lines(AirFixture::crowdedAir());
    qInfo().noquote() << "the crowded air's lines:\n" + lines.join(QLatin1Char('\n'));
    QCOMPARE(lines,
             (QStringList{
                 "Air around the link: channel 6 busy 62 % of 40.1 s before the measurement (receiving 31 %, sending "
                 "8 %), noise -92 dBm",
                 "  7 other networks around: 2 on channel 6 (loudest \"cafe\\x0d\\x0a\\x1b[2J\\xff\" at -60 dBm), 2 "
                 "overlapping it (loudest \"flat3\" on channel 7 at -66 dBm)",
                 "  the same network \"home\" also on 5 GHz channel 36 at -62 dBm",
                 "  channel 1 is quieter",
                 "  nearest networks:",
                 "    \"home\" 02:00:00:00:00:aa: 2.4 GHz channel 6, 20 MHz wide, -50 dBm, 12 stations, 50 % load "
                 "(this link)",
                 "    \"cafe\\x0d\\x0a\\x1b[2J\\xff\" 02:00:00:00:01:01: 2.4 GHz channel 6, -60 dBm",
                 "    \"home\" 02:00:00:00:01:06: 5 GHz channel 36, 80 MHz wide, -62 dBm",
                 "    \"flat3\" 02:00:00:00:01:03: 2.4 GHz channel 7, -66 dBm",
                 "    \"flat2\" 02:00:00:00:01:02: 2.4 GHz channel 6, -75 dBm",
                 "    \"flat4\" 02:00:00:00:01:04: 2.4 GHz channel 4, -80 dBm",
                 "    \"far\" 02:00:00:00:01:05: 2.4 GHz channel 1, -85 dBm",
                 "    a hidden network 02:00:00:00:01:07: 2.4 GHz channel 11, -88 dBm",
             }));
    for (const QString &line : lines)
        QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QChar(0x1b)), qPrintable(line));
}

void TestAirText::firstLine_data()
{
    QTest::addColumn<WifiAir>("air");
    QTest::addColumn<QString>("line");
    using State = ChannelOccupancy::State;
    QTest::newRow("busy time not counted") << changed([](WifiAir &a) { a.occupancy.busyShare.reset(); })
                                           << "Air around the link: channel 6 listened to for 40.1 s before the "
                                              "measurement, its busy time not counted by the driver, noise -92 dBm";
    QTest::newRow("busy only, no noise") << changed([](WifiAir &a) {
        a.occupancy.receiveShare.reset();
        a.occupancy.transmitShare.reset();
        a.occupancy.noiseDbm.reset();
    }) << "Air around the link: channel 6 busy 62 % of 40.1 s before the measurement";
    QTest::newRow("readings that make no share") << changed([](WifiAir &a) {
        a.occupancy = ChannelOccupancy();
        a.occupancy.state = State::Unknown;
    }) << "Air around the link: channel 6, how busy it was before the measurement is unknown";
    QTest::newRow("no survey offered") << changed([](WifiAir &a) {
        a.occupancy = ChannelOccupancy();
        a.occupancy.state = State::NotOffered;
    }) << "Air around the link: channel 6, its driver offers no survey of how busy it is";
}

void TestAirText::firstLine()
{
    QFETCH(WifiAir, air);
    QFETCH(QString, line);
    QCOMPARE(AirText::lines(air).value(0), line);
}

void TestAirText::networksLines_data()
{
    QTest::addColumn<WifiAir>("air");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("scan results not read") << changed([](WifiAir &a) {
        a.scanned = false;
        a.summary = AirSummary();
        a.nearest.clear();
    }) << QStringList{"  networks around: not read, the kernel gave no scan results"};
    QTest::newRow("alone") << changed([](WifiAir &a) {
        a.summary = AirSummary();
        a.nearest.resize(1);
    }) << QStringList{"  no other network around", "  nearest networks:",
                      "    \"home\" 02:00:00:00:00:aa: 2.4 GHz channel 6, 20 MHz wide, -50 dBm, 12 stations, 50 % load "
                      "(this link)"};
    QTest::newRow("one elsewhere") << changed([](WifiAir &a) {
        a.summary = AirSummary();
        a.summary.others = 1;
        a.nearest.clear();
    }) << QStringList{"  1 other network around, none on channel 6 or overlapping it"};
}

void TestAirText::networksLines()
{
    QFETCH(WifiAir, air);
    QFETCH(QStringList, lines);
    QCOMPARE(AirText::lines(air).mid(1), lines);
}

void TestAirText::peerLines_data()
{
    QTest::addColumn<PeerFacts>("peer");
    QTest::addColumn<QStringList>("lines");
    PeerFacts older;
    older.answer = PeerFacts::Answer::NotOffered;
    QTest::newRow("older peer") << older << QStringList();
    QTest::newRow("peer of a version without the air") << told(std::nullopt)
                                                       << QStringList{"Air around the peer's link: not offered"};
    QTest::newRow("peer without a radio") << told(WifiAir()) << QStringList();
    QTest::newRow("peer not connected") << told(changed([](WifiAir &a) { a.connected = false; })) << QStringList();
    const QStringList crowded = AirText::lines(AirFixture::crowdedAir());
    QStringList peerCrowded = crowded;
    peerCrowded.first().replace(QLatin1String("Air around the link"), QLatin1String("Air around the peer's link"));
    QTest::newRow("crowded peer") << told(AirFixture::crowdedAir()) << peerCrowded;
}

void TestAirText::peerLines()
{
    QFETCH(PeerFacts, peer);
    QFETCH(QStringList, lines);
    QCOMPARE(AirText::peerLines(peer), lines);
}

void TestAirText::glance_data()
{
    QTest::addColumn<WifiAir>("air");
    QTest::addColumn<QString>("text");
    QTest::newRow("crowded") << AirFixture::crowdedAir()
                             << "channel 6 busy 62 %, 2 networks overlapping it, \"home\" also on 5 GHz (-62 dBm), "
                                "channel 1 quieter";
    QTest::newRow("calm 5 GHz channel") << changed([](WifiAir &a) {
        a.channel = ChannelSpan::of(5180, 80, 5210);
        a.occupancy.busyShare = 0.12;
    }) << "channel 36 busy 12 %, 7 networks around";
    QTest::newRow("no survey, alone") << changed([](WifiAir &a) {
        a.occupancy.state = ChannelOccupancy::State::NotOffered;
        a.summary = AirSummary();
    }) << "no other network around";
    QTest::newRow("no radio") << WifiAir() << QString();
}

void TestAirText::glance()
{
    QFETCH(WifiAir, air);
    QFETCH(QString, text);
    QCOMPARE(AirText::glance(air), text);
}

// The crowded place around both machines, through the report's text and
// JSON.
void TestAirText::crowdedReport()
{
    const WifiAir air = AirFixture::crowdedAir();
    PeerFacts peer = told(air);
    peer.wifi = AirFixture::crowdedFacts();
    const CheckReport report = checkAmid(air, peer);
    const QString text = ReportText::of(report);
    const QJsonObject json = ReportJson::of(report);
    qInfo().noquote() << "the crowded report:\n" + text;
    qInfo().noquote() << "its wifi.air:\n" + QJsonDocument(json.value("wifi").toObject().value("air").toObject()).toJson();

    QCOMPARE(linesFrom(text, AirText::lines(air).first(), indented), AirText::lines(air));
    QCOMPARE(linesFrom(text, AirText::peerLines(peer).first(), indented), AirText::peerLines(peer));
    QVERIFY(text.indexOf("Wi-Fi link: ") < text.indexOf("Air around the link: "));
    QVERIFY(text.indexOf("Peer: 192.0.2.2") < text.indexOf("Air around the peer's link: "));
    QCOMPARE(json.value("wifi").toObject().value("air").toObject(), WifiAirJson::write(air));
    QCOMPARE(json.value("peerWifi").toObject().value("air").toObject(), WifiAirJson::write(air));
    QCOMPARE(json.value("peerWifi").toObject().value("result").toString(), QStringLiteral("offered"));

    // Both machines' findings, each saying whose air it is.
    QCOMPARE(report.findingIds,
             (QStringList{"busy-channel", "overlapping-neighbours", "faster-band", "quieter-channel",
                          "peer-busy-channel", "peer-overlapping-neighbours", "peer-faster-band",
                          "peer-quieter-channel"}));
    for (const QString &line : text.split(QLatin1Char('\n')))
        QVERIFY2(!line.contains(QChar(0x1b)) && !line.contains(QLatin1Char('\r')), qPrintable(line));
}

// Neither machine has a radio: the JSON says so, the text adds no line,
// and no finding speaks.
void TestAirText::reportWithoutRadio()
{
    PeerFacts peer = told(WifiAir());
    const CheckReport report = checkAmid(WifiAir(), peer);
    const QString text = ReportText::of(report);
    const QJsonObject json = ReportJson::of(report);
    qInfo().noquote() << "the report without a radio:\n" + text;
    const QJsonObject noRadio{
        {"radio", false},
        {"connected", false},
        {"occupancy", QJsonObject{{"survey", "no radio"},
                                  {"frequencyMHz", QJsonValue::Null},
                                  {"measuredSeconds", QJsonValue::Null},
                                  {"busyShare", QJsonValue::Null},
                                  {"receiveShare", QJsonValue::Null},
                                  {"transmitShare", QJsonValue::Null},
                                  {"noiseDbm", QJsonValue::Null}}},
    };
    qInfo().noquote() << "its wifi.air:" << QJsonDocument(json.value("wifi").toObject().value("air").toObject()).toJson(QJsonDocument::Compact);
    QCOMPARE(json.value("wifi").toObject().value("air").toObject(), noRadio);
    QCOMPARE(json.value("peerWifi").toObject().value("air").toObject(), noRadio);
    QVERIFY2(!text.contains(QLatin1String("Air around")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("\nWi-Fi link: none, this machine has no Wi-Fi radio\n")));
    QVERIFY(report.findingIds.isEmpty());
}

QTEST_GUILESS_MAIN(TestAirText)
#include "tst_airtext.moc"
