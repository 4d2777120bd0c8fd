#include "harness/AirFixture.h"
#include "wire/WifiAirJson.h"

#include <AirFindings.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The air as JSON: what a machine writes reads back the same, names come
// out printable however hostile, a peer's every field is checked, and a
// written air stays within its size whatever the networks around are
// called.
class TestWifiAirJson : public QObject
{
    Q_OBJECT

private slots:
    void crowdedAirReadsBackTheSame();
    void noRadio();
    void hostileNamesWrittenPrintable_data();
    void hostileNamesWrittenPrintable();
    void peerFieldChecked_data();
    void peerFieldChecked();
    void everyLoadReadsBackWhole();
    void atMostMaxNearestRead();
    void writtenSizeBounded();
};

namespace {

QJsonObject written(const WifiAir &air)
{
    return WifiAirJson::write(air);
}

// A JSON value by its path ("nearest/0/ssid"); "#" counts an array.
QJsonValue valueAt(const QJsonValue &root, const QStringList &path)
{
    if (path.isEmpty())
        return root;
    if (root.isArray()) {
        if (path.first() == QLatin1String("#"))
            return root.toArray().size();
        return valueAt(root.toArray().at(path.first().toInt()), path.mid(1));
    }
    return valueAt(root.toObject().value(path.first()), path.mid(1));
}

QJsonValue withValueAt(const QJsonValue &root, const QStringList &path, const QJsonValue &value)
{
    if (path.isEmpty())
        return value;
    if (root.isArray()) {
        QJsonArray array = root.toArray();
        const int i = path.first().toInt();
        array.replace(i, withValueAt(array.at(i), path.mid(1), value));
        return array;
    }
    QJsonObject object = root.toObject();
    object.insert(path.first(), withValueAt(object.value(path.first()), path.mid(1), value));
    return object;
}

QStringList pathOf(const QString &text)
{
    return text.split(QLatin1Char('/'));
}

} // namespace

void TestWifiAirJson::crowdedAirReadsBackTheSame()
{
    const WifiAir air = AirFixture::crowdedAir();
    const QJsonObject json = written(air);
    const WifiAir read = WifiAirJson::read(json);
    QCOMPARE(written(read), json);

    QCOMPARE(read.summary.onChannel, 2);
    QCOMPARE(read.summary.overlapping, 2);
    QCOMPARE(int(read.nearest.size()), 8);
    QCOMPARE(read.nearest[0].load, std::optional<BssLoad>(BssLoad{12, 128}));
    QCOMPARE(read.occupancy.measuredMs, AirFixture::busyOccupancy().measuredMs);
    // A peer's air gives the same findings as the peer would have.
    QCOMPARE(AirFindings::busyChannel(read), AirFindings::busyChannel(air));
    QCOMPARE(AirFindings::overlappingNeighbour(read)->bssid, AirFindings::overlappingNeighbour(air)->bssid);
    QCOMPARE(AirFindings::fasterBand(read)->bssid, AirFindings::fasterBand(air)->bssid);
    QCOMPARE(AirFindings::quieterChannel(read), std::optional<int>(1));

    const QJsonValue strongest = valueAt(json, pathOf("networks/strongestOnChannel"));
    QCOMPARE(strongest[QLatin1String("ssid")].toString(), QStringLiteral("cafe\\x0d\\x0a\\x1b[2J\\xff"));
    QCOMPARE(strongest[QLatin1String("band")].toString(), QStringLiteral("2.4 GHz"));
    QCOMPARE(strongest[QLatin1String("channel")].toInt(), 6);
    QCOMPARE(strongest[QLatin1String("signalDbm")].toDouble(), -60.0);
    QCOMPARE(strongest[QLatin1String("seenSecondsAgo")].toDouble(), 1.234);
    const QJsonValue hidden = valueAt(json, pathOf("nearest/7"));
    QCOMPARE(hidden[QLatin1String("hidden")].toBool(), true);
    QCOMPARE(hidden[QLatin1String("ssid")].toString(), QString());
}

void TestWifiAirJson::noRadio()
{
    const QJsonObject json = written(WifiAir());
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    QCOMPARE(text, QByteArray("{\"connected\":false,\"occupancy\":{\"busyShare\":null,\"frequencyMHz\":null,"
                              "\"measuredSeconds\":null,\"noiseDbm\":null,\"receiveShare\":null,"
                              "\"survey\":\"no radio\",\"transmitShare\":null},\"radio\":false}"));
    const WifiAir read = WifiAirJson::read(json);
    QVERIFY(!read.connected);
    QCOMPARE(read.occupancy.state, ChannelOccupancy::State::NoRadio);
    QCOMPARE(written(read), json);
}

void TestWifiAirJson::hostileNamesWrittenPrintable_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("shown");
    QTest::newRow("control characters") << QByteArray("a\tb\x07") << "a\\x09b\\x07";
    QTest::newRow("invalid UTF-8") << QByteArray("\xc3\x28ok") << "\\xc3(ok";
    QTest::newRow("32 bytes") << QByteArray(32, 'z') << QString(32, QLatin1Char('z'));
    QTest::newRow("32 control bytes") << QByteArray(32, '\x1f') << QStringLiteral("\\x1f").repeated(32);
    QTest::newRow("bidirectional override") << QByteArray("x\xe2\x80\xaey") << "x\\xe2\\x80\\xaey";
}

void TestWifiAirJson::hostileNamesWrittenPrintable()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, shown);
    WifiAir air = AirFixture::crowdedAir();
    NeighbourNetwork named = AirFixture::crowdedScan().networks[1];
    named.ssid = raw.toStdString();
    air.nearest = {named};
    const QJsonObject json = written(air);
    QCOMPARE(valueAt(json, pathOf("nearest/0/ssid")).toString(), shown);
    const WifiAir read = WifiAirJson::read(json);
    QCOMPARE(int(read.nearest.size()), 1);
    QCOMPARE(QString::fromStdString(read.nearest[0].ssid), shown);
}

void TestWifiAirJson::peerFieldChecked_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("sent");
    QTest::addColumn<QString>("readPath");
    QTest::addColumn<QJsonValue>("read");

    const QJsonValue null(QJsonValue::Null);
    QTest::newRow("name with a line break: network left out")
        << "nearest/1/ssid" << QJsonValue("a\nb") << "nearest/#" << QJsonValue(7);
    QTest::newRow("name of 129 bytes: left out")
        << "nearest/1/ssid" << QJsonValue(QString(129, QLatin1Char('n'))) << "nearest/#" << QJsonValue(7);
    QTest::newRow("name of 128 bytes: kept") << "nearest/1/ssid" << QJsonValue(QString(128, QLatin1Char('n')))
                                             << "nearest/1/ssid" << QJsonValue(QString(128, QLatin1Char('n')));
    QTest::newRow("name not text: left out") << "nearest/1/ssid" << QJsonValue(5) << "nearest/#" << QJsonValue(7);
    QTest::newRow("hidden: no name") << "nearest/1/hidden" << QJsonValue(true) << "nearest/1/ssid" << QJsonValue("");
    QTest::newRow("BSSID in capitals: left out")
        << "nearest/1/bssid" << QJsonValue("02:00:00:00:01:0A") << "nearest/#" << QJsonValue(7);
    QTest::newRow("frequency 0: left out") << "nearest/1/frequencyMHz" << QJsonValue(0) << "nearest/#" << QJsonValue(7);
    QTest::newRow("frequency not whole: left out")
        << "nearest/1/frequencyMHz" << QJsonValue(2437.5) << "nearest/#" << QJsonValue(7);
    QTest::newRow("frequency too high: left out")
        << "nearest/1/frequencyMHz" << QJsonValue(100001) << "nearest/#" << QJsonValue(7);
    QTest::newRow("signal above 0 dBm") << "nearest/1/signalDbm" << QJsonValue(5) << "nearest/1/signalDbm" << null;
    QTest::newRow("signal below -150 dBm") << "nearest/1/signalDbm" << QJsonValue(-151) << "nearest/1/signalDbm" << null;
    QTest::newRow("signal as text") << "nearest/1/signalDbm" << QJsonValue("-60") << "nearest/1/signalDbm" << null;
    QTest::newRow("width that does not hold the channel")
        << "nearest/0/widthMHz" << QJsonValue(80) << "nearest/0/widthMHz" << null;
    QTest::newRow("width without its centre")
        << "nearest/0/centreMHz" << null << "nearest/0/widthMHz" << null;
    QTest::newRow("age below 0") << "nearest/1/seenSecondsAgo" << QJsonValue(-1) << "nearest/1/seenSecondsAgo" << null;
    QTest::newRow("age beyond 32 bits of ms")
        << "nearest/1/seenSecondsAgo" << QJsonValue(5e6) << "nearest/1/seenSecondsAgo" << null;
    QTest::newRow("stations beyond 16 bits") << "nearest/0/stations" << QJsonValue(65536) << "nearest/0/stations" << null;
    QTest::newRow("utilisation above 1")
        << "nearest/0/channelUtilisation" << QJsonValue(1.5) << "nearest/0/channelUtilisation" << null;
    QTest::newRow("associated as text") << "nearest/0/associated" << QJsonValue("yes") << "nearest/0/associated"
                                        << QJsonValue(false);
    QTest::newRow("survey state unknown to us")
        << "occupancy/survey" << QJsonValue("busy") << "occupancy/survey" << QJsonValue("no radio");
    QTest::newRow("busy share above 1") << "occupancy/busyShare" << QJsonValue(1.2) << "occupancy/busyShare" << null;
    QTest::newRow("measured no time: unknown")
        << "occupancy/measuredSeconds" << QJsonValue(0) << "occupancy/survey" << QJsonValue("unknown");
    QTest::newRow("noise above 0 dBm") << "occupancy/noiseDbm" << QJsonValue(10) << "occupancy/noiseDbm" << null;
    QTest::newRow("quieter channel not 1, 6 or 11")
        << "networks/quieterChannel" << QJsonValue(3) << "networks/quieterChannel" << null;
    QTest::newRow("quieter channel 6") << "networks/quieterChannel" << QJsonValue(6) << "networks/quieterChannel"
                                       << QJsonValue(6);
    QTest::newRow("more on the channel than around")
        << "networks/onChannel" << QJsonValue(8) << "networks/onChannel" << QJsonValue(0);
    QTest::newRow("more around than are kept")
        << "networks/others" << QJsonValue(65) << "networks/others" << QJsonValue(0);
    QTest::newRow("listed below 0") << "networks/listed" << QJsonValue(-1) << "networks/listed" << QJsonValue(0);
    QTest::newRow("strongest on the channel unreadable")
        << "networks/strongestOnChannel/bssid" << QJsonValue("") << "networks/strongestOnChannel" << null;
    QTest::newRow("link's width that does not hold its channel: 20 MHz")
        << "linkChannel/widthMHz" << QJsonValue(80) << "linkChannel/widthMHz" << QJsonValue(20);
    QTest::newRow("connected as text: nothing read")
        << "connected" << QJsonValue("yes") << "nearest/#" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("nearest not a list") << "nearest" << QJsonValue("all") << "nearest/#" << QJsonValue(0);
}

void TestWifiAirJson::peerFieldChecked()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, sent);
    QFETCH(QString, readPath);
    QFETCH(QJsonValue, read);
    const QJsonObject tampered = withValueAt(written(AirFixture::crowdedAir()), pathOf(path), sent).toObject();
    const QJsonObject again = written(WifiAirJson::read(tampered));
    QCOMPARE(valueAt(again, pathOf(readPath)), read);
}

// A load is written as a share to the thousandth, which still tells each
// of its 255ths apart.
void TestWifiAirJson::everyLoadReadsBackWhole()
{
    WifiAir air = AirFixture::crowdedAir();
    for (int utilisation = 0; utilisation <= 255; ++utilisation) {
        air.nearest[0].load = BssLoad{7, utilisation};
        const WifiAir read = WifiAirJson::read(written(air));
        QCOMPARE(read.nearest[0].load, std::optional<BssLoad>(BssLoad{7, utilisation}));
    }
}

void TestWifiAirJson::atMostMaxNearestRead()
{
    QJsonObject json = written(AirFixture::crowdedAir());
    const QJsonValue one = valueAt(json, pathOf("nearest/1"));
    QJsonArray many;
    for (int i = 0; i < 50; ++i)
        many.append(one);
    json.insert(QStringLiteral("nearest"), many);
    QCOMPARE(int(WifiAirJson::read(json).nearest.size()), WifiAir::maxNearest);
}

// The longest air stays within its size whatever the networks around are
// called.
void TestWifiAirJson::writtenSizeBounded()
{
    const int size = int(QJsonDocument(written(AirFixture::longestAir())).toJson(QJsonDocument::Compact).size());
    qInfo("longest air written: %d bytes", size);
    QVERIFY2(size <= WifiAirJson::maxCompactBytes, qPrintable(QString::number(size)));
}

QTEST_GUILESS_MAIN(TestWifiAirJson)
#include "tst_wifiairjson.moc"
