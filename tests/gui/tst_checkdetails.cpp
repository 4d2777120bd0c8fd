#include "gui/CheckDetails.h"
#include "harness/AirFixture.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

// The window's lines on both machines' radios and the air around them,
// with the networks around listed on demand.
class TestCheckDetails : public QObject
{
    Q_OBJECT

private slots:
    void wifiText_data();
    void wifiText();
    void airText_data();
    void airText();
    void neighboursOnDemand();
    void noAirNoLine();
};

namespace {
WifiFacts onWifi(std::optional<int> signalDbm, std::optional<int> frequencyMHz, std::optional<double> receiveMbit)
{
    WifiFacts f;
    f.radio = f.connected = true;
    f.signalDbm = signalDbm;
    f.frequencyMHz = frequencyMHz;
    f.receive.mbitPerSec = receiveMbit;
    return f;
}

WifiFacts radioOnly()
{
    WifiFacts f;
    f.radio = true;
    return f;
}

PeerFacts told(const WifiFacts &wifi)
{
    PeerFacts facts;
    facts.answer = PeerFacts::Answer::Offered;
    facts.wifi = wifi;
    return facts;
}

PeerFacts answered(PeerFacts::Answer answer)
{
    PeerFacts facts;
    facts.answer = answer;
    return facts;
}
} // namespace

Q_DECLARE_METATYPE(WifiFacts)
Q_DECLARE_METATYPE(PeerFacts)

void TestCheckDetails::wifiText_data()
{
    QTest::addColumn<WifiFacts>("own");
    QTest::addColumn<PeerFacts>("peer");
    QTest::addColumn<QString>("text");

    QTest::newRow("both on Wi-Fi") << onWifi(-61, 5180, 866.7) << told(onWifi(-74, 2437, 72.2))
                                   << "Wi-Fi: this machine at -61 dBm on 5 GHz channel 36, receiving at 866.7 Mbit/s; "
                                      "the peer at -74 dBm on 2.4 GHz channel 6, receiving at 72.2 Mbit/s";
    QTest::newRow("only the rate known") << onWifi(std::nullopt, std::nullopt, 54.0) << PeerFacts()
                                         << "Wi-Fi: this machine receiving at 54.0 Mbit/s";
    QTest::newRow("nothing known") << onWifi(std::nullopt, std::nullopt, std::nullopt)
                                   << answered(PeerFacts::Answer::NotOffered)
                                   << "Wi-Fi: this machine is connected over Wi-Fi; the peer's Wi-Fi: not offered";
    QTest::newRow("radio not connected, peer wired") << radioOnly() << told(WifiFacts())
                                                     << "Wi-Fi: this machine is not connected over Wi-Fi; the peer has "
                                                        "no Wi-Fi radio";
    QTest::newRow("no radio, peer silent") << WifiFacts() << answered(PeerFacts::Answer::NoAnswer)
                                           << "Wi-Fi: this machine has no Wi-Fi radio; the peer's Wi-Fi: no answer";
}

void TestCheckDetails::wifiText()
{
    QFETCH(WifiFacts, own);
    QFETCH(PeerFacts, peer);
    QFETCH(QString, text);
    CheckReport report;
    report.wifiAtStart = own;
    report.peerFacts = peer;
    QCOMPARE(CheckDetails::wifiText(report), text);
}

namespace {
PeerFacts toldAir(const WifiAir &air)
{
    PeerFacts facts = told(AirFixture::crowdedFacts());
    facts.air = air;
    return facts;
}

WifiAir calm()
{
    WifiAir air = AirFixture::crowdedAir();
    air.channel = ChannelSpan::of(5180, 80, 5210);
    air.occupancy.busyShare = 0.12;
    return air;
}

// A check between two machines amid the crowded 2.4 GHz air, the peer's
// calm on 5 GHz.
CheckReport crowdedCheck()
{
    CheckReport report;
    report.wifiAtStart = report.wifiAtEnd = AirFixture::crowdedFacts();
    report.air = AirFixture::crowdedAir();
    report.peerFacts = toldAir(calm());
    report.diagnosis = QStringList{QStringLiteral("The finding.")};
    return report;
}

QStringList rows(const QTreeWidget &list)
{
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list.columnCount(); ++c)
            cells << list.topLevelItem(i)->text(c);
        rows << cells.join(QLatin1String(" | "));
    }
    return rows;
}
} // namespace

Q_DECLARE_METATYPE(WifiAir)

void TestCheckDetails::airText_data()
{
    QTest::addColumn<WifiAir>("own");
    QTest::addColumn<PeerFacts>("peer");
    QTest::addColumn<QString>("text");
    QTest::newRow("both told") << AirFixture::crowdedAir() << toldAir(calm())
                               << "Air: here channel 6 busy 62 %, 2 networks overlapping it, \"home\" also on 5 GHz "
                                  "(-62 dBm), channel 1 quieter; at the peer channel 36 busy 12 %, 7 networks around";
    QTest::newRow("peer of a version without the air") << calm() << told(AirFixture::crowdedFacts())
                                                       << "Air: here channel 36 busy 12 %, 7 networks around";
    QTest::newRow("only the peer on Wi-Fi") << WifiAir() << toldAir(calm())
                                            << "Air: at the peer channel 36 busy 12 %, 7 networks around";
    QTest::newRow("air of a peer that told nothing") << WifiAir() << [] {
        PeerFacts facts = toldAir(calm());
        facts.answer = PeerFacts::Answer::Unreadable;
        return facts;
    }() << QString();
    QTest::newRow("neither on Wi-Fi") << WifiAir() << toldAir(WifiAir()) << QString();
}

void TestCheckDetails::airText()
{
    QFETCH(WifiAir, own);
    QFETCH(PeerFacts, peer);
    QFETCH(QString, text);
    CheckReport report;
    report.air = own;
    report.peerFacts = peer;
    QCOMPARE(CheckDetails::airText(report), text);
}

// The networks around both machines are a click away, and only then take
// room.
void TestCheckDetails::neighboursOnDemand()
{
    QWidget window;
    window.resize(640, 560);
    auto *layout = new QVBoxLayout(&window);
    auto *details = new CheckDetails;
    layout->addWidget(details);
    layout->addStretch();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    details->showReport(crowdedCheck(), QDir::tempPath());

    auto *air = details->findChild<QLabel *>(QStringLiteral("txAir"));
    auto *button = details->findChild<QPushButton *>(QStringLiteral("btnNeighbours"));
    auto *list = details->findChild<QTreeWidget *>(QStringLiteral("lstNeighbours"));
    QVERIFY(air && button && list);
    QVERIFY(air->isVisible());
    QCOMPARE(air->text(), CheckDetails::airText(crowdedCheck()));
    QVERIFY(button->isVisible());
    QVERIFY(!list->isVisible());

    const QDir shots(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    QVERIFY(shots.mkpath(QStringLiteral(".")));
    QVERIFY(window.grab().save(shots.filePath(QStringLiteral("details-air.png"))));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(list->isVisible());
    const QStringList listed = rows(*list);
    QCOMPARE(listed.size(), 2 + 8 + 8);
    QCOMPARE(listed.at(0), QStringLiteral("Around this machine |  |  |  | "));
    QCOMPARE(listed.at(1), QStringLiteral("\"home\" (this link) | 02:00:00:00:00:aa | 2.4 GHz channel 6 | -50 dBm | "
                                          "12 stations, 50 % load"));
    QCOMPARE(listed.at(2), QStringLiteral("\"cafe\\x0d\\x0a\\x1b[2J\\xff\" | 02:00:00:00:01:01 | 2.4 GHz channel 6 | "
                                          "-60 dBm | "));
    QCOMPARE(listed.at(8), QStringLiteral("a hidden network | 02:00:00:00:01:07 | 2.4 GHz channel 11 | -88 dBm | "));
    QCOMPARE(listed.at(9), QStringLiteral("Around the peer |  |  |  | "));
    QVERIFY(window.grab().save(shots.filePath(QStringLiteral("details-air-neighbours.png"))));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!list->isVisible());

    // The next report starts with the list closed.
    QTest::mouseClick(button, Qt::LeftButton);
    details->showReport(crowdedCheck(), QDir::tempPath());
    QVERIFY(!list->isVisible());
    QVERIFY(!button->isChecked());
}

void TestCheckDetails::noAirNoLine()
{
    CheckDetails details;
    details.show();
    CheckReport report;
    report.diagnosis = QStringList{QStringLiteral("The finding.")};
    details.showReport(report, QDir::tempPath());
    QVERIFY(!details.findChild<QLabel *>(QStringLiteral("txAir"))->isVisible());
    QVERIFY(!details.findChild<QPushButton *>(QStringLiteral("btnNeighbours"))->isVisible());
    QVERIFY(!details.findChild<QTreeWidget *>(QStringLiteral("lstNeighbours"))->isVisible());
}

QTEST_MAIN(TestCheckDetails)
#include "tst_checkdetails.moc"
