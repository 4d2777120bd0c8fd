#include "PeerFacts.h"

#include "WifiFactsJson.h"
#include "WifiSummary.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {
const QLatin1String wifiKey("wifi");
const QLatin1String mSearchKey("mSearchAnsweredSecondsAgo");
// A day: older answers say nothing about this check.
const double maxSecondsAgo = 86400;
}

QByteArray PeerFacts::encode(const WifiFacts &wifi, std::optional<double> mSearchAnsweredSecondsAgo)
{
    const QJsonObject object{
        {wifiKey, WifiFactsJson::write(wifi)},
        {mSearchKey, mSearchAnsweredSecondsAgo ? QJsonValue(*mSearchAnsweredSecondsAgo) : QJsonValue(QJsonValue::Null)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PeerFacts PeerFacts::fromQuery(ServiceQuery::Outcome outcome, const QByteArray &payload)
{
    PeerFacts facts;
    switch (outcome) {
    case ServiceQuery::Outcome::NoService:
        facts.answer = Answer::NoAnswer;
        return facts;
    case ServiceQuery::Outcome::NotOffered:
        facts.answer = Answer::NotOffered;
        return facts;
    case ServiceQuery::Outcome::Malformed:
        facts.answer = Answer::Unreadable;
        return facts;
    case ServiceQuery::Outcome::Answered:
        break;
    }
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

QJsonValue PeerFacts::json() const
{
    if (answer == Answer::NotAsked)
        return QJsonValue(QJsonValue::Null);
    if (answer != Answer::Offered)
        return QJsonObject{{QStringLiteral("result"), answerName(answer)}};
    QJsonObject object = WifiFactsJson::write(wifi);
    object.insert(QStringLiteral("result"), QStringLiteral("offered"));
    object.insert(QStringLiteral("mSearchAnswered"), mSearchAnsweredSecondsAgo.has_value());
    object.insert(QStringLiteral("mSearchAnsweredSecondsAgo"),
                  mSearchAnsweredSecondsAgo ? QJsonValue(*mSearchAnsweredSecondsAgo) : QJsonValue(QJsonValue::Null));
    return object;
}

QStringList PeerFacts::lines() const
{
    switch (answer) {
    case Answer::NotAsked:
        return {};
    case Answer::NoAnswer:
    case Answer::NotOffered:
    case Answer::Unreadable:
        return {QStringLiteral("Peer's Wi-Fi link: ") + answerName(answer)};
    case Answer::Offered:
        break;
    }
    return WifiSummary::lines(wifi, wifi, WifiSummary::Side::Peer);
}
