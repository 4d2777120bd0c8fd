#include "WifiFactsJson.h"

#include "JsonFields.h"
#include "common/PeerText.h"

#include <QJsonValue>

namespace {

QJsonValue rateJson(const WifiRate &rate)
{
    if (!rate.known())
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{
        {QStringLiteral("mbitPerSecond"), *rate.mbitPerSec},
        {QStringLiteral("standard"), rate.standard.empty() ? QStringLiteral("legacy") : QString::fromStdString(rate.standard)},
        {QStringLiteral("mcs"), JsonFields::orNull(rate.mcs)},
        {QStringLiteral("streams"), JsonFields::orNull(rate.streams)},
    };
}

// Text of at most `maxBytes` bytes (UTF-8) that the one sanitiser for
// network text (PeerText) leaves as it is, or empty: a name is kept
// within the size the kernel gives, which an escape would outgrow, and
// nothing in it can break a line or turn it around.
std::string text(const QJsonValue &value, int maxBytes)
{
    const QString string = value.toString();
    if (string.toUtf8().size() > maxBytes || PeerText::clean(string) != string)
        return std::string();
    return string.toStdString();
}

WifiRate readRate(const QJsonValue &value)
{
    WifiRate rate;
    const QJsonObject object = value.toObject();
    const QJsonValue mbit = object.value(QLatin1String("mbitPerSecond"));
    if (!mbit.isDouble() || mbit.toDouble() < 0 || mbit.toDouble() > 1e6)
        return rate;
    rate.mbitPerSec = mbit.toDouble();
    const QString standard = object.value(QLatin1String("standard")).toString();
    static const QStringList standards{QStringLiteral("HT"), QStringLiteral("VHT"), QStringLiteral("HE"),
                                       QStringLiteral("EHT")};
    if (standards.contains(standard))
        rate.standard = standard.toStdString();
    rate.mcs = JsonFields::whole<int>(object.value(QLatin1String("mcs")), 0, 31);
    rate.streams = JsonFields::whole<int>(object.value(QLatin1String("streams")), 1, 16);
    return rate;
}

const int maxSsidBytes = 32;
const int maxInterfaceBytes = 15;

} // namespace

QJsonObject WifiFactsJson::write(const WifiFacts &f)
{
    QJsonObject wifi{{QStringLiteral("radio"), f.radio}, {QStringLiteral("connected"), f.connected}};
    if (!f.connected)
        return wifi;
    const QString band = QString::fromStdString(f.band());
    wifi.insert(QStringLiteral("interface"), QString::fromStdString(f.interface));
    wifi.insert(QStringLiteral("ssid"), QString::fromStdString(f.ssid));
    wifi.insert(QStringLiteral("bssid"), QString::fromStdString(f.bssid));
    wifi.insert(QStringLiteral("frequencyMHz"), JsonFields::orNull(f.frequencyMHz));
    wifi.insert(QStringLiteral("band"), band.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(band));
    wifi.insert(QStringLiteral("channel"), f.channel() > 0 ? QJsonValue(f.channel()) : QJsonValue(QJsonValue::Null));
    wifi.insert(QStringLiteral("channelWidthMHz"), JsonFields::orNull(f.channelWidthMHz));
    wifi.insert(QStringLiteral("signalDbm"), JsonFields::orNull(f.signalDbm));
    wifi.insert(QStringLiteral("signalAverageDbm"), JsonFields::orNull(f.signalAverageDbm));
    wifi.insert(QStringLiteral("transmit"), rateJson(f.transmit));
    wifi.insert(QStringLiteral("receive"), rateJson(f.receive));
    wifi.insert(QStringLiteral("connectedSeconds"), JsonFields::orNull(f.connectedSeconds));
    return wifi;
}

WifiFacts WifiFactsJson::read(const QJsonObject &o)
{
    WifiFacts f;
    f.radio = o.value(QLatin1String("radio")).toBool();
    f.connected = o.value(QLatin1String("connected")).toBool();
    if (!f.connected)
        return f;
    f.interface = text(o.value(QLatin1String("interface")), maxInterfaceBytes);
    f.ssid = text(o.value(QLatin1String("ssid")), maxSsidBytes);
    f.bssid = JsonFields::bssid(o.value(QLatin1String("bssid"))).value_or(std::string());
    f.frequencyMHz = JsonFields::whole<int>(o.value(QLatin1String("frequencyMHz")), 1, 100000);
    const auto width = JsonFields::whole<int>(o.value(QLatin1String("channelWidthMHz")), 1, 320);
    if (width && QList<int>{5, 10, 20, 40, 80, 160, 320}.contains(*width))
        f.channelWidthMHz = width;
    f.signalDbm = JsonFields::whole<int>(o.value(QLatin1String("signalDbm")), -150, 0);
    f.signalAverageDbm = JsonFields::whole<int>(o.value(QLatin1String("signalAverageDbm")), -150, 0);
    f.transmit = readRate(o.value(QLatin1String("transmit")));
    f.receive = readRate(o.value(QLatin1String("receive")));
    f.connectedSeconds = JsonFields::whole<std::uint32_t>(o.value(QLatin1String("connectedSeconds")), 0, 0xffffffffLL);
    return f;
}
