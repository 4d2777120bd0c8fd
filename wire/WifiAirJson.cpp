#include "WifiAirJson.h"

#include "JsonFields.h"
#include "NeighbourScan.h"
#include "SsidText.h"
#include "WifiChannel.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

const QLatin1String radioKey("radio");
const QLatin1String connectedKey("connected");
const QLatin1String linkChannelKey("linkChannel");
const QLatin1String frequencyKey("frequencyMHz");
const QLatin1String widthKey("widthMHz");
const QLatin1String centreKey("centreMHz");
const QLatin1String occupancyKey("occupancy");
const QLatin1String surveyKey("survey");
const QLatin1String measuredKey("measuredSeconds");
const QLatin1String busyKey("busyShare");
const QLatin1String receiveKey("receiveShare");
const QLatin1String transmitKey("transmitShare");
const QLatin1String noiseKey("noiseDbm");
const QLatin1String networksKey("networks");
const QLatin1String scannedKey("scanned");
const QLatin1String listedKey("listed");
const QLatin1String othersKey("others");
const QLatin1String onChannelKey("onChannel");
const QLatin1String overlappingKey("overlapping");
const QLatin1String strongestOnChannelKey("strongestOnChannel");
const QLatin1String strongestOverlappingKey("strongestOverlapping");
const QLatin1String sameNetworkKey("sameNetworkOtherBand");
const QLatin1String quieterKey("quieterChannel");
const QLatin1String nearestKey("nearest");
const QLatin1String bssidKey("bssid");
const QLatin1String ssidKey("ssid");
const QLatin1String hiddenKey("hidden");
const QLatin1String bandKey("band");
const QLatin1String channelKey("channel");
const QLatin1String signalKey("signalDbm");
const QLatin1String seenKey("seenSecondsAgo");
const QLatin1String associatedKey("associated");
const QLatin1String stationsKey("stations");
const QLatin1String utilisationKey("channelUtilisation");

// The survey's states as the JSON names them.
struct SurveyName {
    ChannelOccupancy::State state;
    QLatin1String name;
};
const SurveyName surveyNames[] = {
    {ChannelOccupancy::State::NoRadio, QLatin1String("no radio")},
    {ChannelOccupancy::State::NotOffered, QLatin1String("not offered")},
    {ChannelOccupancy::State::Unknown, QLatin1String("unknown")},
    {ChannelOccupancy::State::Measured, QLatin1String("measured")},
};

const int maxFrequencyMHz = 100000;
const int maxListed = 100000;
const double maxMeasuredSeconds = 1e7;
const double maxSeenSecondsAgo = 4294967.295; // the kernel's 32-bit milliseconds
const int maxStations = 0xffff;
const int utilisationScale = 255;
// The longest name SsidText makes of 32 bytes.
const int maxShownSsidBytes = 4 * 32;

// Shares are written to the thousandth: finer says nothing more, and a
// BSS load's 255ths still read back whole.
double thousandths(double share)
{
    return std::round(share * 1000) / 1000;
}

QJsonValue shareOrNull(const std::optional<double> &share)
{
    return share ? QJsonValue(thousandths(*share)) : QJsonValue(QJsonValue::Null);
}

using JsonFields::number;
using JsonFields::orNull;

QJsonValue networkJson(const NeighbourNetwork &n)
{
    const bool hidden = n.hidden();
    const int channel = n.channel();
    return QJsonObject{
        {bssidKey, QString::fromStdString(n.bssid)},
        {ssidKey, hidden ? QString() : QString::fromStdString(SsidText::printable(n.ssid))},
        {hiddenKey, hidden},
        {frequencyKey, n.frequencyMHz},
        {bandKey, QString::fromStdString(WifiChannel::name(n.band()))},
        {channelKey, channel > 0 ? QJsonValue(channel) : QJsonValue(QJsonValue::Null)},
        {widthKey, orNull(n.widthMHz)},
        {centreKey, orNull(n.centreMHz)},
        {signalKey, n.signalMbm ? QJsonValue(*n.signalMbm / 100.0) : QJsonValue(QJsonValue::Null)},
        {seenKey, n.seenMsAgo ? QJsonValue(*n.seenMsAgo / 1000.0) : QJsonValue(QJsonValue::Null)},
        {associatedKey, n.associated},
        {stationsKey, n.load ? QJsonValue(n.load->stations) : QJsonValue(QJsonValue::Null)},
        {utilisationKey, n.load ? QJsonValue(thousandths(double(n.load->utilisation) / utilisationScale))
                                : QJsonValue(QJsonValue::Null)},
    };
}

QJsonValue networkOrNull(const std::optional<NeighbourNetwork> &network)
{
    return network ? networkJson(*network) : QJsonValue(QJsonValue::Null);
}

// Every whole number of the air fits an int.
std::optional<int> whole(const QJsonValue &value, int low, int high)
{
    return JsonFields::whole<int>(value, low, high);
}

// A number read back to the whole units it was written from.
std::optional<std::int64_t> scaled(const QJsonValue &value, double low, double high, double scale)
{
    const auto x = number(value, low, high);
    return x ? std::optional<std::int64_t>(std::llround(*x * scale)) : std::nullopt;
}

std::optional<NeighbourNetwork> readNetwork(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    const auto bssid = JsonFields::bssid(o.value(bssidKey));
    const auto frequency = whole(o.value(frequencyKey), 1, maxFrequencyMHz);
    if (!bssid || !frequency)
        return std::nullopt;

    NeighbourNetwork n;
    n.bssid = *bssid;
    n.frequencyMHz = *frequency;
    if (!o.value(hiddenKey).toBool()) {
        const QJsonValue ssid = o.value(ssidKey);
        const std::string shown = ssid.toString().toStdString();
        if (!ssid.isString() || shown.size() > std::size_t(maxShownSsidBytes) || !SsidText::isPrintable(shown))
            return std::nullopt;
        n.ssid = shown;
    }
    const auto width = whole(o.value(widthKey), 1, 320);
    const auto centre = whole(o.value(centreKey), 1, maxFrequencyMHz);
    // Only a width and centre that make the channel the network announced.
    if (width && centre && ChannelSpan::of(n.frequencyMHz, width, centre).widthMHz == *width) {
        n.widthMHz = width;
        n.centreMHz = centre;
    }
    n.signalMbm = scaled(o.value(signalKey), -150, 0, 100);
    if (const auto seen = scaled(o.value(seenKey), 0, maxSeenSecondsAgo, 1000))
        n.seenMsAgo = std::uint32_t(*seen);
    n.associated = o.value(associatedKey).toBool();
    const auto stations = whole(o.value(stationsKey), 0, maxStations);
    const auto utilisation = scaled(o.value(utilisationKey), 0, 1, utilisationScale);
    if (stations && utilisation)
        n.load = BssLoad{*stations, int(*utilisation)};
    return n;
}

ChannelOccupancy readOccupancy(const QJsonObject &o)
{
    ChannelOccupancy occupancy;
    const QString survey = o.value(surveyKey).toString();
    for (const SurveyName &known : surveyNames) {
        if (survey == known.name)
            occupancy.state = known.state;
    }
    if (occupancy.state == ChannelOccupancy::State::NoRadio || occupancy.state == ChannelOccupancy::State::NotOffered)
        return occupancy;
    occupancy.frequencyMHz = whole(o.value(frequencyKey), 1, maxFrequencyMHz).value_or(0);
    occupancy.noiseDbm = whole(o.value(noiseKey), -150, 0);
    if (occupancy.state != ChannelOccupancy::State::Measured)
        return occupancy;
    const auto measured = scaled(o.value(measuredKey), 0.001, maxMeasuredSeconds, 1000);
    if (!measured) {
        occupancy.state = ChannelOccupancy::State::Unknown;
        return occupancy;
    }
    occupancy.measuredMs = std::uint64_t(*measured);
    occupancy.busyShare = number(o.value(busyKey), 0, 1);
    occupancy.receiveShare = number(o.value(receiveKey), 0, 1);
    occupancy.transmitShare = number(o.value(transmitKey), 0, 1);
    return occupancy;
}

QJsonObject occupancyJson(const ChannelOccupancy &occupancy)
{
    QJsonObject o;
    for (const SurveyName &known : surveyNames) {
        if (occupancy.state == known.state)
            o.insert(surveyKey, known.name);
    }
    const bool read = occupancy.state == ChannelOccupancy::State::Measured
                      || occupancy.state == ChannelOccupancy::State::Unknown;
    const bool measured = occupancy.state == ChannelOccupancy::State::Measured;
    o.insert(frequencyKey, read && occupancy.frequencyMHz > 0 ? QJsonValue(occupancy.frequencyMHz) : QJsonValue());
    o.insert(measuredKey, measured ? QJsonValue(occupancy.measuredMs / 1000.0) : QJsonValue());
    o.insert(busyKey, shareOrNull(occupancy.busyShare));
    o.insert(receiveKey, shareOrNull(occupancy.receiveShare));
    o.insert(transmitKey, shareOrNull(occupancy.transmitShare));
    o.insert(noiseKey, orNull(occupancy.noiseDbm));
    return o;
}

AirSummary readSummary(const QJsonObject &o)
{
    AirSummary summary;
    summary.others = whole(o.value(othersKey), 0, NeighbourScan::maxNetworks).value_or(0);
    summary.onChannel = whole(o.value(onChannelKey), 0, summary.others).value_or(0);
    summary.overlapping = whole(o.value(overlappingKey), 0, summary.others - summary.onChannel).value_or(0);
    summary.strongestOnChannel = readNetwork(o.value(strongestOnChannelKey));
    summary.strongestOverlapping = readNetwork(o.value(strongestOverlappingKey));
    summary.sameNetworkOtherBand = readNetwork(o.value(sameNetworkKey));
    const auto quieter = whole(o.value(quieterKey), 1, 11);
    if (quieter && (*quieter == 1 || *quieter == 6 || *quieter == 11))
        summary.quieterChannel = quieter;
    return summary;
}

} // namespace

QJsonObject WifiAirJson::write(const WifiAir &air)
{
    QJsonObject o{{radioKey, air.radio}, {connectedKey, air.connected}, {occupancyKey, occupancyJson(air.occupancy)}};
    if (!air.connected)
        return o;
    const ChannelSpan &c = air.channel;
    o.insert(linkChannelKey, c.known() ? QJsonValue(QJsonObject{{frequencyKey, c.primaryMHz},
                                                            {widthKey, c.widthMHz},
                                                            {centreKey, c.centreMHz}})
                                   : QJsonValue(QJsonValue::Null));
    const AirSummary &s = air.summary;
    o.insert(networksKey, QJsonObject{
                              {scannedKey, air.scanned},
                              {listedKey, air.listed},
                              {othersKey, s.others},
                              {onChannelKey, s.onChannel},
                              {overlappingKey, s.overlapping},
                              {strongestOnChannelKey, networkOrNull(s.strongestOnChannel)},
                              {strongestOverlappingKey, networkOrNull(s.strongestOverlapping)},
                              {sameNetworkKey, networkOrNull(s.sameNetworkOtherBand)},
                              {quieterKey, orNull(s.quieterChannel)},
                          });
    QJsonArray nearest;
    for (const NeighbourNetwork &network : air.nearest)
        nearest.append(networkJson(network));
    o.insert(nearestKey, nearest);
    return o;
}

WifiAir WifiAirJson::read(const QJsonObject &o)
{
    WifiAir air;
    air.radio = o.value(radioKey).toBool();
    air.connected = o.value(connectedKey).toBool();
    air.occupancy = readOccupancy(o.value(occupancyKey).toObject());
    if (!air.connected)
        return air;
    const QJsonObject channel = o.value(linkChannelKey).toObject();
    if (const auto primary = whole(channel.value(frequencyKey), 1, maxFrequencyMHz))
        air.channel = ChannelSpan::of(*primary, whole(channel.value(widthKey), 1, 320),
                                      whole(channel.value(centreKey), 1, maxFrequencyMHz));
    const QJsonObject networks = o.value(networksKey).toObject();
    air.scanned = networks.value(scannedKey).toBool();
    air.listed = whole(networks.value(listedKey), 0, maxListed).value_or(0);
    air.summary = readSummary(networks);
    const QJsonArray nearest = o.value(nearestKey).toArray();
    for (qsizetype i = 0; i < nearest.size() && i < WifiAir::maxNearest; ++i) {
        if (const auto network = readNetwork(nearest.at(i)))
            air.nearest.push_back(*network);
    }
    return air;
}
