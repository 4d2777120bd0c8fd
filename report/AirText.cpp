#include "AirText.h"

#include "AirFindings.h"
#include "SsidText.h"
#include "WifiChannel.h"

#include <climits>

namespace {

QString counted(int count, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

QString percent(double share)
{
    return QStringLiteral("%1 %").arg(qRound(share * 100));
}

QString dbm(const NeighbourNetwork &network)
{
    const auto signal = network.signalDbm();
    return signal ? QStringLiteral("%1 dBm").arg(*signal) : QStringLiteral("an unknown signal");
}

// "channel 6 busy 62 % of 40.1 s before the measurement (receiving 31 %,
// sending 8 %), noise -92 dBm"
QString occupancyText(const WifiAir &air)
{
    const ChannelOccupancy &o = air.occupancy;
    QString text = QStringLiteral("channel %1").arg(AirText::channel(air));
    switch (o.state) {
    case ChannelOccupancy::State::Measured: {
        const QString seconds = QString::number(o.measuredMs / 1000.0, 'f', 1);
        if (!o.busyShare) {
            text += QStringLiteral(" listened to for %1 s before the measurement, its busy time not counted by the driver")
                        .arg(seconds);
            break;
        }
        text += QStringLiteral(" busy %1 of %2 s before the measurement").arg(percent(*o.busyShare), seconds);
        QStringList own;
        if (o.receiveShare)
            own << QStringLiteral("receiving ") + percent(*o.receiveShare);
        if (o.transmitShare)
            own << QStringLiteral("sending ") + percent(*o.transmitShare);
        if (!own.isEmpty())
            text += QStringLiteral(" (") + own.join(QStringLiteral(", ")) + QLatin1Char(')');
        break;
    }
    case ChannelOccupancy::State::Unknown:
        text += QStringLiteral(", how busy it was before the measurement is unknown");
        break;
    case ChannelOccupancy::State::NotOffered:
        text += QStringLiteral(", its driver offers no survey of how busy it is");
        break;
    case ChannelOccupancy::State::NoRadio:
        text += QStringLiteral(", its survey not read");
        break;
    }
    if (o.noiseDbm)
        text += QStringLiteral(", noise %1 dBm").arg(*o.noiseDbm);
    return text;
}

// "loudest "cafe" at -60 dBm"
QString loudest(const std::optional<NeighbourNetwork> &network, bool naming)
{
    if (!network)
        return QString();
    return QStringLiteral(" (loudest %1%2 at %3)")
        .arg(AirText::networkName(*network),
             naming ? QStringLiteral(" on channel %1").arg(network->channel()) : QString(), dbm(*network));
}

QStringList networkLines(const WifiAir &air)
{
    if (!air.scanned)
        return {QStringLiteral("  networks around: not read, the kernel gave no scan results")};
    const AirSummary &s = air.summary;
    if (s.others == 0)
        return {QStringLiteral("  no other network around")};
    QStringList near;
    if (s.onChannel > 0)
        near << QStringLiteral("%1 on channel %2").arg(s.onChannel).arg(AirText::channel(air))
                    + loudest(s.strongestOnChannel, false);
    if (s.overlapping > 0)
        near << QStringLiteral("%1 overlapping it").arg(s.overlapping) + loudest(s.strongestOverlapping, true);
    QStringList lines{QStringLiteral("  ") + counted(s.others, QStringLiteral("other network"), QStringLiteral("other networks"))
                      + QStringLiteral(" around")
                      + (near.isEmpty() ? QStringLiteral(", none on channel %1 or overlapping it").arg(AirText::channel(air))
                                        : QStringLiteral(": ") + near.join(QStringLiteral(", ")))};
    if (s.sameNetworkOtherBand)
        lines << QStringLiteral("  the same network %1 also on %2 at %3")
                     .arg(AirText::networkName(*s.sameNetworkOtherBand), AirText::where(*s.sameNetworkOtherBand),
                          dbm(*s.sameNetworkOtherBand));
    if (s.quieterChannel)
        lines << QStringLiteral("  channel %1 is quieter").arg(*s.quieterChannel);
    return lines;
}

} // namespace

QString AirText::networkName(const NeighbourNetwork &network)
{
    if (network.hidden())
        return QStringLiteral("a hidden network");
    return QLatin1Char('"') + QString::fromStdString(SsidText::printable(network.ssid)) + QLatin1Char('"');
}

QString AirText::where(const NeighbourNetwork &network)
{
    const QString band = QString::fromStdString(WifiChannel::name(network.band()));
    if (band.isEmpty())
        return QStringLiteral("%1 MHz").arg(network.frequencyMHz);
    return QStringLiteral("%1 channel %2").arg(band).arg(network.channel());
}

QString AirText::load(const NeighbourNetwork &network)
{
    if (!network.load)
        return QString();
    return QStringLiteral("%1, %2 load")
        .arg(counted(network.load->stations, QStringLiteral("station"), QStringLiteral("stations")),
             percent(network.load->utilisation / 255.0));
}

int AirText::channel(const WifiAir &air)
{
    return WifiChannel::number(air.channel.primaryMHz);
}

int AirText::busyPercent(const WifiAir &air)
{
    const ChannelOccupancy &o = air.occupancy;
    return o.state == ChannelOccupancy::State::Measured && o.busyShare ? qRound(*o.busyShare * 100) : -1;
}

QString AirText::networkLine(const NeighbourNetwork &network)
{
    QStringList parts{where(network)};
    if (network.widthMHz)
        parts << QStringLiteral("%1 MHz wide").arg(*network.widthMHz);
    if (network.signalMbm)
        parts << dbm(network);
    if (network.load)
        parts << load(network);
    return networkName(network) + QLatin1Char(' ') + QString::fromStdString(network.bssid) + QStringLiteral(": ")
           + parts.join(QStringLiteral(", ")) + (network.associated ? QStringLiteral(" (this link)") : QString());
}

QStringList AirText::lines(const WifiAir &air, WifiSummary::Side side)
{
    if (!air.connected)
        return {};
    const QString title = side == WifiSummary::Side::Peer ? QStringLiteral("Air around the peer's link: ")
                                                          : QStringLiteral("Air around the link: ");
    QStringList lines{title + occupancyText(air)};
    lines << networkLines(air);
    if (!air.nearest.empty()) {
        lines << QStringLiteral("  nearest networks:");
        for (const NeighbourNetwork &network : air.nearest)
            lines << QStringLiteral("    ") + networkLine(network);
    }
    return lines;
}

QStringList AirText::peerLines(const PeerFacts &peer)
{
    if (peer.answer != PeerFacts::Answer::Offered)
        return {};
    if (!peer.air)
        return {QStringLiteral("Air around the peer's link: not offered")};
    return lines(*peer.air, WifiSummary::Side::Peer);
}

QString AirText::glance(const WifiAir &air)
{
    if (!air.connected)
        return QString();
    QStringList parts;
    if (busyPercent(air) >= 0)
        parts << QStringLiteral("channel %1 busy %2 %").arg(channel(air)).arg(busyPercent(air));
    bool finding = AirFindings::busyChannel(air);
    if (AirFindings::overlappingNeighbour(air)) {
        parts << counted(air.summary.overlapping, QStringLiteral("network"), QStringLiteral("networks"))
                     + QStringLiteral(" overlapping it");
        finding = true;
    }
    if (const auto faster = AirFindings::fasterBand(air)) {
        parts << QStringLiteral("%1 also on %2 (%3)")
                     .arg(networkName(*faster), QString::fromStdString(WifiChannel::name(faster->band())), dbm(*faster));
        finding = true;
    }
    if (const auto quieter = AirFindings::quieterChannel(air)) {
        parts << QStringLiteral("channel %1 quieter").arg(*quieter);
        finding = true;
    }
    if (!finding && air.scanned)
        parts << (air.summary.others == 0 ? QStringLiteral("no other network around")
                                          : counted(air.summary.others, QStringLiteral("network"),
                                                    QStringLiteral("networks"))
                                                + QStringLiteral(" around"));
    return parts.join(QStringLiteral(", "));
}

QString AirText::sharing(const WifiAir &air)
{
    const AirSummary &s = air.summary;
    if (s.onChannel + s.overlapping == 0)
        return QStringLiteral("though no other network was heard on it or overlapping it (the access point's other "
                              "clients, or devices that are not Wi-Fi, take that time)");
    QStringList who;
    if (s.onChannel > 0)
        who << counted(s.onChannel, QStringLiteral("other network"), QStringLiteral("other networks"))
                   + QStringLiteral(" on it");
    if (s.overlapping > 0)
        who << counted(s.overlapping, QStringLiteral("network"), QStringLiteral("networks"))
                   + QStringLiteral(" overlapping it");
    std::optional<NeighbourNetwork> loudest = s.strongestOnChannel;
    if (s.strongestOverlapping
        && (!loudest || s.strongestOverlapping->signalMbm.value_or(INT_MIN) > loudest->signalMbm.value_or(INT_MIN)))
        loudest = s.strongestOverlapping;
    QString text = QStringLiteral("shared with ") + who.join(QStringLiteral(" and "));
    if (loudest)
        text += QStringLiteral(" (the loudest, %1, at %2)").arg(networkName(*loudest), dbm(*loudest));
    return text;
}
