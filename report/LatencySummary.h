#ifndef LATENCYSUMMARY_H
#define LATENCYSUMMARY_H

#include "reach/LatencyFigures.h"

#include <QJsonObject>
#include <QStringList>

// Round trips through the peer's UDP echo as a report tells them: idle,
// before the measurement, and while the data flows each way.
class LatencySummary
{
public:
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
    // Enough answers in a phase to speak of it (the idle phase may last
    // only as long as a quick UPnP stage).
    static constexpr int enoughAnswers = 3;
    // Under load, the median at least this much above idle, and at least
    // this many times it.
    static constexpr double queueGrowthMs = 100;
    static constexpr double queueGrowthFactor = 4;
};

#endif
