#include "WifiSummary.h"

#include "wire/WifiAirJson.h"
#include "wire/WifiFactsJson.h"

#include <QJsonValue>

namespace {

template <typename T>
QJsonValue orNull(const std::optional<T> &value)
{
    return value ? QJsonValue(qint64(*value)) : QJsonValue(QJsonValue::Null);
}

// A counter's growth between two readings; none when either is missing or
// the counter went back (the interface was reset).
std::optional<std::uint32_t> growth(const std::optional<std::uint32_t> &from, const std::optional<std::uint32_t> &to)
{
    if (!from || !to || *to < *from)
        return std::nullopt;
    return *to - *from;
}

QString dbm(int value)
{
    return QStringLiteral("%1 dBm").arg(value);
}

} // namespace

bool WifiSummary::roamed(const WifiFacts &atStart, const WifiFacts &atEnd)
{
    return atStart.connected && atEnd.connected && !atStart.bssid.empty() && !atEnd.bssid.empty()
           && atStart.bssid != atEnd.bssid;
}

int WifiSummary::signalFall(const WifiFacts &atStart, const WifiFacts &atEnd)
{
    if (!atStart.signalDbm || !atEnd.signalDbm || roamed(atStart, atEnd))
        return 0;
    return qMax(0, *atStart.signalDbm - *atEnd.signalDbm);
}

QString WifiSummary::rateText(const WifiRate &rate)
{
    if (!rate.known())
        return QString();
    QString text = QStringLiteral("%1 Mbit/s").arg(*rate.mbitPerSec, 0, 'f', 1);
    if (!rate.standard.empty()) {
        QStringList parts{QString::fromStdString(rate.standard)};
        if (rate.mcs)
            parts.last() += QStringLiteral(" MCS %1").arg(*rate.mcs);
        if (rate.streams)
            parts << (*rate.streams == 1 ? QStringLiteral("1 stream") : QStringLiteral("%1 streams").arg(*rate.streams));
        text += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return text;
}

QStringList WifiSummary::lines(const WifiFacts &atStart, const WifiFacts &atEnd, Side side)
{
    const bool peer = side == Side::Peer;
    const QString title = peer ? QStringLiteral("Peer's Wi-Fi link: ") : QStringLiteral("Wi-Fi link: ");
    if (!atStart.connected) {
        const QString who = peer ? QStringLiteral("the peer") : QStringLiteral("this machine");
        return {title + (atStart.radio ? QStringLiteral("none, %1 is not connected over Wi-Fi").arg(who)
                                       : QStringLiteral("none, %1 has no Wi-Fi radio").arg(who))};
    }
    const WifiFacts &f = atStart;
    QString where;
    if (f.frequencyMHz) {
        const QString band = QString::fromStdString(f.band());
        where = band.isEmpty() ? QStringLiteral(", %1 MHz").arg(*f.frequencyMHz)
                               : QStringLiteral(", %1 channel %2 (%3 MHz").arg(band).arg(f.channel()).arg(*f.frequencyMHz)
                                     + (f.channelWidthMHz ? QStringLiteral(", %1 MHz wide)").arg(*f.channelWidthMHz)
                                                          : QStringLiteral(")"));
    }
    QStringList lines{title + QStringLiteral("%1 to access point %2%3")
                          .arg(QString::fromStdString(f.interface),
                               f.bssid.empty() ? QStringLiteral("(unknown)") : QString::fromStdString(f.bssid), where)};
    if (f.signalDbm) {
        lines << QStringLiteral("  signal %1").arg(dbm(*f.signalDbm))
                     + (f.signalAverageDbm ? QStringLiteral(" (average %1)").arg(dbm(*f.signalAverageDbm)) : QString());
    }
    QStringList rates;
    if (f.transmit.known())
        rates << QStringLiteral("transmit ") + rateText(f.transmit);
    if (f.receive.known())
        rates << QStringLiteral("receive ") + rateText(f.receive);
    if (!rates.isEmpty())
        lines << QStringLiteral("  ") + rates.join(QStringLiteral(", "));
    const auto retries = growth(f.transmitRetries, atEnd.transmitRetries);
    const auto failed = growth(f.transmitFailed, atEnd.transmitFailed);
    if (retries && failed && !roamed(atStart, atEnd))
        lines << QStringLiteral("  during the check: %1 transmit retries, %2 failed").arg(*retries).arg(*failed);

    if (!atEnd.connected)
        lines << QStringLiteral("  the Wi-Fi connection was lost during the check");
    else if (roamed(atStart, atEnd))
        lines << QStringLiteral("  roamed during the check: access point %1, then %2")
                     .arg(QString::fromStdString(atStart.bssid), QString::fromStdString(atEnd.bssid));
    else if (signalFall(atStart, atEnd) >= signalFallDb)
        lines << QStringLiteral("  the signal fell during the check: %1, then %2")
                     .arg(dbm(*atStart.signalDbm), dbm(*atEnd.signalDbm));
    return lines;
}

QJsonObject WifiSummary::json(const WifiFacts &atStart, const WifiFacts &atEnd)
{
    const WifiFacts &f = atStart;
    QJsonObject wifi = WifiFactsJson::write(f);
    if (!f.connected)
        return wifi;
    wifi.insert(QStringLiteral("transmitRetriesDuringCheck"), orNull(growth(f.transmitRetries, atEnd.transmitRetries)));
    wifi.insert(QStringLiteral("transmitFailedDuringCheck"), orNull(growth(f.transmitFailed, atEnd.transmitFailed)));
    wifi.insert(QStringLiteral("atEnd"), QJsonObject{
        {QStringLiteral("connected"), atEnd.connected},
        {QStringLiteral("bssid"), atEnd.connected ? QJsonValue(QString::fromStdString(atEnd.bssid)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("signalDbm"), orNull(atEnd.signalDbm)},
    });
    wifi.insert(QStringLiteral("roamed"), roamed(atStart, atEnd));
    return wifi;
}

QJsonValue WifiSummary::peerJson(const PeerFacts &peer)
{
    if (peer.answer == PeerFacts::Answer::NotAsked)
        return QJsonValue(QJsonValue::Null);
    if (peer.answer != PeerFacts::Answer::Offered)
        return QJsonObject{{QStringLiteral("result"), PeerFacts::answerName(peer.answer)}};
    QJsonObject object = WifiFactsJson::write(peer.wifi);
    object.insert(QStringLiteral("result"), QStringLiteral("offered"));
    object.insert(QStringLiteral("mSearchAnswered"), peer.mSearchAnsweredSecondsAgo.has_value());
    object.insert(QStringLiteral("mSearchAnsweredSecondsAgo"),
                  peer.mSearchAnsweredSecondsAgo ? QJsonValue(*peer.mSearchAnsweredSecondsAgo) : QJsonValue(QJsonValue::Null));
    if (peer.air)
        object.insert(QStringLiteral("air"), WifiAirJson::write(*peer.air));
    return object;
}

QStringList WifiSummary::peerLines(const PeerFacts &peer)
{
    switch (peer.answer) {
    case PeerFacts::Answer::NotAsked:
        return {};
    case PeerFacts::Answer::NoAnswer:
    case PeerFacts::Answer::NotOffered:
    case PeerFacts::Answer::Unreadable:
        return {QStringLiteral("Peer's Wi-Fi link: ") + PeerFacts::answerName(peer.answer)};
    case PeerFacts::Answer::Offered:
        break;
    }
    return lines(peer.wifi, peer.wifi, Side::Peer);
}
