#ifndef WIFISUMMARY_H
#define WIFISUMMARY_H

#include "WifiFacts.h"
#include "wire/PeerFacts.h"

#include <QJsonObject>
#include <QStringList>

// This machine's Wi-Fi link as a report tells it: the radio's facts when the
// check began, what the check's traffic cost in retries, and whether the
// machine roamed or its signal fell while the check ran.
class WifiSummary
{
public:
    // A fall of this many dB or more during the check is worth a line.
    static constexpr int signalFallDb = 10;

    // Whose link the lines tell of.
    enum class Side { ThisMachine, Peer };
    static QStringList lines(const WifiFacts &atStart, const WifiFacts &atEnd, Side side = Side::ThisMachine);
    static QJsonObject json(const WifiFacts &atStart, const WifiFacts &atEnd);
    // The report's `peerWifi`: the peer's facts with the M-SEARCH's answer
    // and the air around its link (`air`, when it told it), or
    // {"result": "not offered"} and the like; null when not asked.
    static QJsonValue peerJson(const PeerFacts &peer);
    // The report's lines on the peer's link.
    static QStringList peerLines(const PeerFacts &peer);

    static bool roamed(const WifiFacts &atStart, const WifiFacts &atEnd);
    // How far the signal fell from start to end in dB (0 when it did not, or
    // when either reading is missing).
    static int signalFall(const WifiFacts &atStart, const WifiFacts &atEnd);
    // "866.7 Mbit/s (VHT MCS 9, 2 streams)"; empty for an unknown rate.
    static QString rateText(const WifiRate &rate);
};

#endif
