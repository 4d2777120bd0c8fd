#ifndef PEERFACTS_H
#define PEERFACTS_H

#include "WifiAir.h"
#include "WifiFacts.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What the peer tells of itself when asked on its test service: its radio's
// facts, whether (and how long before the question) it answered an
// M-SEARCH from the machine that asks, and the air around its link. Older
// peers do not offer it; peers of an older version of it tell no air.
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
    // The air around the peer's link, its channel's occupancy since it
    // answered that M-SEARCH; none when the peer did not tell it.
    std::optional<WifiAir> air;

    // The payload a peer answers the question with; the longest facts with
    // the longest air stay within ServiceProtocol::maxAnswerPayload, which
    // every version of the asker reads.
    static QByteArray encode(const WifiFacts &wifi, std::optional<double> mSearchAnsweredSecondsAgo,
                             const std::optional<WifiAir> &air = std::nullopt);
    // The facts a peer answered with: Offered, or Unreadable for a payload
    // that is not a JSON object of this shape.
    static PeerFacts decode(const QByteArray &payload);

    // "not offered", "no answer", "unreadable"; empty for Offered and
    // NotAsked.
    static QString answerName(Answer answer);
};

#endif
