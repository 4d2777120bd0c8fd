#include "common/LogThrottle.h"

#include <LogSystem.h>

namespace {
const auto window = std::chrono::seconds(1);
}

LogThrottle::LogThrottle(const ModuleLog &log, const QString &kind, int linesPerSecond)
    : log(log)
    , kind(kind)
    , linesPerSecond(linesPerSecond)
    , linesInWindow(0)
    , leftOut(0)
    , leftOutLevel(LogSystem::MajorMsg)
{
}

LogThrottle::~LogThrottle()
{
    std::lock_guard<std::mutex> lock(mutex);
    reportLeftOut();
}

QString LogThrottle::leftOutText(int count, const QString &kind)
{
    return QStringLiteral("%1 similar lines left out: %2...").arg(count).arg(kind);
}

void LogThrottle::major(const QString &text)
{
    write(LogSystem::MajorMsg, text);
}

void LogThrottle::write(int level, const QString &text)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Clock::time_point now = Clock::now();
    if (linesInWindow == 0 || now - windowStart >= window) {
        reportLeftOut();
        windowStart = now;
        linesInWindow = 0;
    }
    if (linesInWindow >= linesPerSecond) {
        ++leftOut;
        leftOutLevel = level;
        return;
    }
    ++linesInWindow;
    log.write(level, text);
}

void LogThrottle::reportLeftOut()
{
    if (leftOut == 0)
        return;
    log.write(leftOutLevel, leftOutText(leftOut, kind));
    leftOut = 0;
}
