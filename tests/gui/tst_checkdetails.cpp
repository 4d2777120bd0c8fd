#include "gui/CheckDetails.h"

#include <QTest>

// The window's line on both machines' radios.
class TestCheckDetails : public QObject
{
    Q_OBJECT

private slots:
    void wifiText_data();
    void wifiText();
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

QTEST_APPLESS_MAIN(TestCheckDetails)
#include "tst_checkdetails.moc"
