#ifndef PEERFACTS_H
#define PEERFACTS_H

#include "WifiFacts.h"

#include <QByteArray>
#include <QString>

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
    // The facts a peer answered with: Offered, or Unreadable for a payload
    // that is not a JSON object of this shape.
    static PeerFacts decode(const QByteArray &payload);

    // "not offered", "no answer", "unreadable"; empty for Offered and
    // NotAsked.
    static QString answerName(Answer answer);
};

#endif
