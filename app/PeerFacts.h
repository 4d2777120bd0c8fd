#ifndef PEERFACTS_H
#define PEERFACTS_H

#include "WifiFacts.h"
#include "reach/ServiceQuery.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// What the peer tells of itself when asked on its test service: its radio's
// facts, and whether (and how long before the question) it answered an
// M-SEARCH from the machine that asks. Older peers do not offer it.
struct PeerFacts
{
    enum class Answer {
        NotAsked,   // the check ended before it asked
        NoAnswer,   // no test service answered the question
        NotOffered, // the peer's service does not know the question
        Unreadable, // an answer came, but not one this program writes
        Offered,
    };

    Answer answer = Answer::NotAsked;
    WifiFacts wifi;
    // Seconds between the peer's answer to this machine's M-SEARCH and the
    // question; none when it answered none it still remembers.
    std::optional<double> mSearchAnsweredSecondsAgo;

    // The payload a peer answers the question with.
    static QByteArray encode(const WifiFacts &wifi, std::optional<double> mSearchAnsweredSecondsAgo);
    // The facts from a query's outcome: an answered payload that is not a
    // JSON object of this shape is Unreadable.
    static PeerFacts fromQuery(ServiceQuery::Outcome outcome, const QByteArray &payload);

    // The report's `peerWifi`: the facts with the M-SEARCH's answer, or
    // {"result": "not offered"} and the like; null when not asked.
    QJsonValue json() const;
    // The report's lines on the peer's link.
    QStringList lines() const;
    // "not offered", "no answer", "unreadable"; empty for Offered and
    // NotAsked.
    static QString answerName(Answer answer);
};

#endif
