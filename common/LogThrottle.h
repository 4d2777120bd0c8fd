#ifndef LOGTHROTTLE_H
#define LOGTHROTTLE_H

#include "common/ModuleLog.h"

#include <QString>

#include <chrono>
#include <mutex>

// Bounds one kind of log line that a peer can trigger at will (an answer,
// a greeting, a command it sent): the first linesPerSecond lines of each
// second go through, the rest are counted. The count goes to the log as one
// line before the next line that goes through, or when the throttle goes
// away. Safe from any thread.
class LogThrottle
{
public:
    static constexpr int defaultLinesPerSecond = 20;

    // `kind` is the fixed beginning of the lines, named in the count line.
    LogThrottle(const ModuleLog &log, const QString &kind, int linesPerSecond = defaultLinesPerSecond);
    ~LogThrottle();
    LogThrottle(const LogThrottle &) = delete;
    LogThrottle &operator=(const LogThrottle &) = delete;

    void major(const QString &text);
    void write(int level, const QString &text);

    // "<count> similar lines left out: <kind>..."
    static QString leftOutText(int count, const QString &kind);

private:
    void reportLeftOut();

    using Clock = std::chrono::steady_clock;

    const ModuleLog &log;
    const QString kind;
    const int linesPerSecond;
    std::mutex mutex;
    Clock::time_point windowStart;
    int linesInWindow;
    int leftOut;
    int leftOutLevel;
};

#endif
