#include "PeerFacts.h"

#include "WifiAirJson.h"
#include "WifiFactsJson.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {
const QLatin1String wifiKey("wifi");
const QLatin1String mSearchKey("mSearchAnsweredSecondsAgo");
// Added later: peers that do not know it read the rest as before.
const QLatin1String airKey("air");
// A day: older answers say nothing about this check.
const double maxSecondsAgo = 86400;
}

QByteArray PeerFacts::encode(const WifiFacts &wifi, std::optional<double> mSearchAnsweredSecondsAgo,
                             const std::optional<WifiAir> &air)
{
    QJsonObject object{
        {wifiKey, WifiFactsJson::write(wifi)},
        {mSearchKey, mSearchAnsweredSecondsAgo ? QJsonValue(*mSearchAnsweredSecondsAgo) : QJsonValue(QJsonValue::Null)},
    };
    if (air)
        object.insert(airKey, WifiAirJson::write(*air));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PeerFacts PeerFacts::decode(const QByteArray &payload)
{
    PeerFacts facts;
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    const QJsonValue wifi = document.object().value(wifiKey);
    if (!document.isObject() || !wifi.isObject()) {
        facts.answer = Answer::Unreadable;
        return facts;
    }
    facts.answer = Answer::Offered;
    facts.wifi = WifiFactsJson::read(wifi.toObject());
    const QJsonValue ago = document.object().value(mSearchKey);
    if (ago.isDouble() && ago.toDouble() >= 0 && ago.toDouble() <= maxSecondsAgo)
        facts.mSearchAnsweredSecondsAgo = ago.toDouble();
    const QJsonValue air = document.object().value(airKey);
    if (air.isObject())
        facts.air = WifiAirJson::read(air.toObject());
    return facts;
}

QString PeerFacts::answerName(Answer answer)
{
    switch (answer) {
    case Answer::NoAnswer:
        return QStringLiteral("no answer");
    case Answer::NotOffered:
        return QStringLiteral("not offered");
    case Answer::Unreadable:
        return QStringLiteral("unreadable");
    case Answer::NotAsked:
    case Answer::Offered:
        break;
    }
    return QString();
}
