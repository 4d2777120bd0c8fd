#include "check/PeerFactsQuery.h"
#include "harness/AirFixture.h"
#include "report/WifiSummary.h"
#include "wire/ServiceProtocol.h"
#include "wire/WifiAirJson.h"

#include <QJsonDocument>
#include <QTest>

using Answer = PeerFacts::Answer;
Q_DECLARE_METATYPE(Answer)

// What a peer tells of itself: written by one instance, read by another,
// and read defensively from a peer that sends anything.
class TestPeerFacts : public QObject
{
    Q_OBJECT

private slots:
    void toldFactsReadBack();
    void hostileAnswers_data();
    void hostileAnswers();
    void reportShapes_data();
    void reportShapes();
    void toldAirReadBack();
    void hostileAir_data();
    void hostileAir();
    void longestAnswerWithinLimit();
};

namespace {

WifiFacts wifi6()
{
    WifiFacts f;
    f.radio = true;
    f.connected = true;
    f.interface = "wlp2s0";
    f.ssid = "office";
    f.bssid = "02:ab:cd:00:10:ff";
    f.frequencyMHz = 5180;
    f.channelWidthMHz = 80;
    f.signalDbm = -71;
    f.signalAverageDbm = -70;
    f.transmit = WifiRate{1201.0, "HE", 11, 2};
    f.receive = WifiRate{6.0, "", std::nullopt, std::nullopt};
    f.connectedSeconds = 3600;
    // Counters stay at home: they mean nothing without the check's start.
    f.transmitRetries = 100;
    return f;
}

PeerFacts read(const QByteArray &payload)
{
    return PeerFactsQuery::factsOf(ServiceQuery::Outcome::Answered, payload);
}

} // namespace

void TestPeerFacts::toldFactsReadBack()
{
    const PeerFacts facts = read(PeerFacts::encode(wifi6(), 2.5));
    QCOMPARE(facts.answer, Answer::Offered);
    const WifiFacts &f = facts.wifi;
    QVERIFY(f.radio && f.connected);
    QCOMPARE(f.interface, std::string("wlp2s0"));
    QCOMPARE(f.ssid, std::string("office"));
    QCOMPARE(f.bssid, std::string("02:ab:cd:00:10:ff"));
    QCOMPARE(f.frequencyMHz, std::optional<int>(5180));
    QCOMPARE(f.channelWidthMHz, std::optional<int>(80));
    QCOMPARE(f.signalDbm, std::optional<int>(-71));
    QCOMPARE(f.signalAverageDbm, std::optional<int>(-70));
    QCOMPARE(f.transmit.mbitPerSec, std::optional<double>(1201.0));
    QCOMPARE(f.transmit.standard, std::string("HE"));
    QCOMPARE(f.transmit.mcs, std::optional<int>(11));
    QCOMPARE(f.transmit.streams, std::optional<int>(2));
    QCOMPARE(f.receive.mbitPerSec, std::optional<double>(6.0));
    QCOMPARE(f.receive.standard, std::string());
    QCOMPARE(f.connectedSeconds, std::optional<std::uint32_t>(3600));
    QVERIFY(!f.transmitRetries);
    QCOMPARE(facts.mSearchAnsweredSecondsAgo, std::optional<double>(2.5));

    const PeerFacts none = read(PeerFacts::encode(WifiFacts(), std::nullopt));
    QCOMPARE(none.answer, Answer::Offered);
    QVERIFY(!none.wifi.radio && !none.wifi.connected);
    QVERIFY(!none.mSearchAnsweredSecondsAgo);
}

void TestPeerFacts::hostileAnswers_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<Answer>("answer");
    // What is left of the facts: ssid | bssid | signal | width | tx rate | M-SEARCH seconds ago
    QTest::addColumn<QString>("kept");

    const auto connected = [](const QByteArray &fields) {
        return QByteArray(R"({"wifi":{"radio":true,"connected":true,)") + fields + "}}";
    };
    QTest::newRow("not JSON") << QByteArray("Tesk reply") << Answer::Unreadable << QString("||||-|-");
    QTest::newRow("an array") << QByteArray("[1,2]") << Answer::Unreadable << QString("||||-|-");
    QTest::newRow("no wifi object") << QByteArray(R"({"wifi":3})") << Answer::Unreadable << QString("||||-|-");
    QTest::newRow("empty wifi") << QByteArray(R"({"wifi":{}})") << Answer::Offered << QString("||||-|-");
    QTest::newRow("good fields") << connected(R"("ssid":"home","bssid":"aa:bb:cc:dd:ee:ff","signalDbm":-60,)"
                                              R"("channelWidthMHz":40,"transmit":{"mbitPerSecond":300})")
                                 << Answer::Offered << QString("home|aa:bb:cc:dd:ee:ff|-60|40|300|-");
    // Nothing in a name may break a line or turn it around.
    QTest::newRow("line break in the ssid") << connected(R"("ssid":"a\nDiagnosis: none")") << Answer::Offered
                                            << QString("||||-|-");
    QTest::newRow("line separator in the ssid") << connected(R"("ssid":"a\u2028Diagnosis: none")")
                                                << Answer::Offered << QString("||||-|-");
    QTest::newRow("paragraph separator, bidi override") << connected(R"("ssid":"\u2029\u202ehome")")
                                                        << Answer::Offered << QString("||||-|-");
    QTest::newRow("accents kept") << connected(R"("ssid":"Caf\u00e9 B\u00fcro")") << Answer::Offered
                                  << QString::fromUtf8("Café Büro||||-|-");
    QTest::newRow("ssid over 32 bytes") << connected(R"("ssid":"123456789012345678901234567890123")")
                                        << Answer::Offered << QString("||||-|-");
    QTest::newRow("upper-case bssid") << connected(R"("bssid":"AA:BB:CC:DD:EE:FF")") << Answer::Offered
                                      << QString("||||-|-");
    QTest::newRow("signal as text, above zero")
        << connected(R"("signalDbm":"-60","signalAverageDbm":12)") << Answer::Offered << QString("||||-|-");
    QTest::newRow("odd width, fractional signal")
        << connected(R"("channelWidthMHz":33,"signalDbm":-60.5)") << Answer::Offered << QString("||||-|-");
    QTest::newRow("negative rate") << connected(R"("transmit":{"mbitPerSecond":-1})") << Answer::Offered
                                   << QString("||||-|-");
    QTest::newRow("M-SEARCH long ago or negative")
        << QByteArray(R"({"wifi":{},"mSearchAnsweredSecondsAgo":-3})") << Answer::Offered << QString("||||-|-");
    QTest::newRow("M-SEARCH a second ago")
        << QByteArray(R"({"wifi":{},"mSearchAnsweredSecondsAgo":1})") << Answer::Offered << QString("||||-|1");
    QTest::newRow("facts of a machine not connected")
        << QByteArray(R"({"wifi":{"radio":true,"connected":false,"ssid":"home","signalDbm":-60}})")
        << Answer::Offered << QString("||||-|-");
}

void TestPeerFacts::hostileAnswers()
{
    QFETCH(QByteArray, payload);
    QFETCH(Answer, answer);
    QFETCH(QString, kept);
    const PeerFacts facts = read(payload);
    QCOMPARE(facts.answer, answer);
    const WifiFacts &f = facts.wifi;
    const auto number = [](const auto &value) { return value ? QString::number(*value) : QStringLiteral("-"); };
    const QString got = QStringList{QString::fromStdString(f.ssid), QString::fromStdString(f.bssid),
                                    f.signalDbm ? QString::number(*f.signalDbm) : QString(),
                                    f.channelWidthMHz ? QString::number(*f.channelWidthMHz) : QString(),
                                    number(f.transmit.mbitPerSec), number(facts.mSearchAnsweredSecondsAgo)}
                            .join(QLatin1Char('|'));
    QCOMPARE(got, kept);
}

void TestPeerFacts::reportShapes_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("older peer") << int(ServiceQuery::Outcome::NotOffered) << QByteArray()
                                << QByteArray(R"({"result":"not offered"})")
                                << QStringList{"Peer's Wi-Fi link: not offered"};
    QTest::newRow("no service") << int(ServiceQuery::Outcome::NoService) << QByteArray()
                                << QByteArray(R"({"result":"no answer"})")
                                << QStringList{"Peer's Wi-Fi link: no answer"};
    QTest::newRow("wired peer that answered the search")
        << int(ServiceQuery::Outcome::Answered)
        << QByteArray(R"({"wifi":{"radio":false,"connected":false},"mSearchAnsweredSecondsAgo":0.5})")
        << QByteArray(R"({"connected":false,"mSearchAnswered":true,"mSearchAnsweredSecondsAgo":0.5,)"
                      R"("radio":false,"result":"offered"})")
        << QStringList{"Peer's Wi-Fi link: none, the peer has no Wi-Fi radio"};
    QTest::newRow("peer on Wi-Fi")
        << int(ServiceQuery::Outcome::Answered)
        << QByteArray(R"({"wifi":{"radio":true,"connected":true,"interface":"wlan0","bssid":"aa:bb:cc:dd:ee:ff",)"
                      R"("frequencyMHz":2437,"signalDbm":-81}})")
        << QByteArray()
        << QStringList{"Peer's Wi-Fi link: wlan0 to access point aa:bb:cc:dd:ee:ff, 2.4 GHz channel 6 (2437 MHz)",
                       "  signal -81 dBm"};
}

void TestPeerFacts::reportShapes()
{
    QFETCH(int, outcome);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, json);
    QFETCH(QStringList, lines);
    const PeerFacts facts = PeerFactsQuery::factsOf(static_cast<ServiceQuery::Outcome>(outcome), payload);
    if (!json.isEmpty())
        QCOMPARE(QJsonDocument(WifiSummary::peerJson(facts).toObject()).toJson(QJsonDocument::Compact), json);
    QCOMPARE(WifiSummary::peerLines(facts), lines);
    QVERIFY(WifiSummary::peerJson(PeerFacts()).isNull());
    QVERIFY(WifiSummary::peerLines(PeerFacts()).isEmpty());
}

// The air a peer tells comes back as it wrote it; a peer of a version
// without it tells none, which an older asker's reading never notices.
void TestPeerFacts::toldAirReadBack()
{
    const WifiAir air = AirFixture::crowdedAir();
    const PeerFacts facts = read(PeerFacts::encode(wifi6(), 2.5, air));
    QCOMPARE(facts.answer, Answer::Offered);
    QVERIFY(facts.air);
    QCOMPARE(WifiAirJson::write(*facts.air), WifiAirJson::write(air));
    QCOMPARE(facts.wifi.ssid, std::string("office"));
    QCOMPARE(facts.mSearchAnsweredSecondsAgo, std::optional<double>(2.5));
    QCOMPARE(QJsonDocument(WifiSummary::peerJson(facts).toObject()).object().value("air").toObject(),
             WifiAirJson::write(air));

    const PeerFacts older = read(PeerFacts::encode(wifi6(), 2.5));
    QCOMPARE(older.answer, Answer::Offered);
    QVERIFY(!older.air);
    QVERIFY(!WifiSummary::peerJson(older).toObject().contains("air"));
}

void TestPeerFacts::hostileAir_data()
{
    QTest::addColumn<QByteArray>("payload");
    // What is left of the air: none, or its radio|connected|networks nearest
    QTest::addColumn<QString>("kept");
    QTest::newRow("air as text") << QByteArray(R"({"wifi":{},"air":"crowded"})") << QString("none");
    QTest::newRow("air as a list") << QByteArray(R"({"wifi":{},"air":[1]})") << QString("none");
    QTest::newRow("empty air") << QByteArray(R"({"wifi":{},"air":{}})") << QString("0|0|0");
    QTest::newRow("air without its facts") << QByteArray(R"({"air":{"radio":true}})") << QString("unreadable");
    QTest::newRow("nearest networks with a line break in the name")
        << QByteArray(R"({"wifi":{},"air":{"radio":true,"connected":true,"nearest":[)"
                      R"({"bssid":"02:00:00:00:01:01","frequencyMHz":2437,"ssid":"a
Diagnosis: none"},)"
                      R"({"bssid":"02:00:00:00:01:02","frequencyMHz":2437,"ssid":"ok"}]}})")
        << QString("1|1|1");
}

void TestPeerFacts::hostileAir()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, kept);
    const PeerFacts facts = read(payload);
    QString got = facts.answer == Answer::Unreadable ? QStringLiteral("unreadable") : QStringLiteral("none");
    if (facts.air)
        got = QStringLiteral("%1|%2|%3").arg(int(facts.air->radio)).arg(int(facts.air->connected)).arg(facts.air->nearest.size());
    QCOMPARE(got, kept);
}

// The longest facts with the longest air fit the answer any asker reads.
void TestPeerFacts::longestAnswerWithinLimit()
{
    WifiFacts longest = wifi6();
    longest.interface = std::string(15, '\x01');
    longest.ssid = std::string(32, '\x01');
    longest.transmit = longest.receive = WifiRate{1.0 / 3, "EHT", 31, 16};
    longest.signalDbm = longest.signalAverageDbm = -150;
    longest.connectedSeconds = 4294967295u;
    const QByteArray payload = PeerFacts::encode(longest, 1.0 / 3, AirFixture::longestAir());
    qInfo("longest facts with their air: %lld bytes", qint64(payload.size()));
    QVERIFY2(payload.size() <= ServiceProtocol::maxAnswerPayload, qPrintable(QString::number(payload.size())));
    QByteArray framed;
    QCOMPARE(ServiceProtocol::readAnswer(ServiceProtocol::encodeAnswer(ServiceProtocol::requestPeerFacts, payload),
                                         ServiceProtocol::requestPeerFacts, &framed),
             ServiceProtocol::AnswerRead::Complete);
    QCOMPARE(framed, payload);
}

QTEST_APPLESS_MAIN(TestPeerFacts)
#include "tst_peerfacts.moc"
