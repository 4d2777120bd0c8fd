#ifndef LATENCYSUMMARY_H
#define LATENCYSUMMARY_H

#include "reach/LatencyFigures.h"

#include <QJsonObject>
#include <QStringList>

// Round trips through the peer's UDP echo as a report tells them: idle,
// before the measurement, and while the data flows each way, when the
// sender is held above the link's rate (the link at work). Under load they
// are also told as responsiveness: round trips a minute (RPM) at the
// loaded median, with a grade a person can read.
class LatencySummary
{
public:
    enum class Responsiveness { Unknown, High, Medium, Low };

    static QStringList lines(const LatencyFigures &idle, const LatencyFigures &download, const LatencyFigures &upload);
    // {"idle": ..., "download": ..., "upload": ...}; a phase without
    // probes is null.
    static QJsonObject json(const LatencyFigures &idle, const LatencyFigures &download, const LatencyFigures &upload);

    // The round trip of an empty path: the idle median, or, when the idle
    // phase was too short to tell it, the shortest round trip under load
    // (the measurement starts slowly, so its first probes meet no queue);
    // -1 when neither phase had enough answers.
    static double baselineMs(const LatencyFigures &idle, const LatencyFigures &loaded);
    // True when the round trips under load grew far beyond the baseline:
    // a queue on the way holds the data back.
    static bool queueGrows(const LatencyFigures &idle, const LatencyFigures &loaded);
    // Enough answers in a phase to speak of it (a working load of a few
    // seconds on a link that loses many).
    static constexpr int enoughAnswers = 3;
    // Under load, the median at least this much above idle, and at least
    // this many times it.
    static constexpr double queueGrowthMs = 100;
    static constexpr double queueGrowthFactor = 4;

    // Round trips a minute at the loaded median: 60000 / the median in
    // milliseconds; 0 without enough answers.
    static double rpm(const LatencyFigures &loaded);
    // High from highRpm on (round trips of 60 ms at most: calls and games
    // stay smooth), Low below lowRpm (beyond 200 ms: they stutter), Medium
    // between; Unknown without enough answers.
    static Responsiveness responsiveness(const LatencyFigures &loaded);
    static constexpr double highRpm = 1000;
    static constexpr double lowRpm = 300;
    // "high", "medium", "low"; empty for Unknown.
    static QString responsivenessName(Responsiveness grade);
    // What the grade means for a person, in a few words.
    static QString responsivenessMeaning(Responsiveness grade);
};

#endif
