#ifndef SERVEDTESTTHROTTLE_H
#define SERVEDTESTTHROTTLE_H

#include "check/ServedTest.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>

// Keeps a peer from flooding a terminal with served-test lines. The first
// line of a kind (one peer's test with one outcome: a test's end is not
// held back by a refusal just before) goes out at once and opens a quiet
// period; lines of that kind within it are held back and counted, and when
// it ends one line tells how many there were and opens the next quiet
// period. A kind quiet for a whole period is forgotten. At most maxKinds
// are followed at once; tests of further kinds are only counted, together.
// Time comes from the caller.
class ServedTestThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds defaultQuiet{5};
    static constexpr int defaultMaxKinds = 16;

    explicit ServedTestThrottle(std::chrono::milliseconds quiet = defaultQuiet, int maxKinds = defaultMaxKinds);

    // True when the line of `test` goes out now.
    bool admit(const ServedTest &test, Clock::time_point now);
    // The lines for the quiet periods that have ended by `now`.
    QStringList due(Clock::time_point now);
    // Nothing followed: no call of due() can give a line.
    bool idle() const { return kinds.isEmpty() && othersSince == Clock::time_point(); }

private:
    struct Kind {
        QString subject;
        Clock::time_point quietUntil;
        int heldBack = 0;
        QString lastOutcome;
    };

    QString periodText() const;

    std::chrono::milliseconds quiet;
    int maxKinds;
    QMap<QString, Kind> kinds;
    int others = 0;
    Clock::time_point othersSince;
};

#endif
