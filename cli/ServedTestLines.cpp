#include "ServedTestLines.h"

#include <QTime>

ServedTestLines::ServedTestLines(FILE *stream)
    : out(stream)
{
    ticks.setInterval(tickMs);
    connect(&ticks, &QTimer::timeout, this, &ServedTestLines::tellHeldBack);
}

void ServedTestLines::show(const ServedTest &test)
{
    const auto now = ServedTestThrottle::Clock::now();
    if (!fold.fold(test, now) && throttle.admit(test, now))
        print(test.line());
    // A check's end tells its folded lines at once.
    for (const QString &line : fold.due(now))
        print(line);
    if (!ticks.isActive())
        ticks.start();
}

void ServedTestLines::tellHeldBack()
{
    const auto now = ServedTestThrottle::Clock::now();
    for (const QString &line : fold.due(now) + throttle.due(now))
        print(line);
    if (fold.idle() && throttle.idle())
        ticks.stop();
}

// Flushed line by line: a journal or a pipe sees each test as it ends.
void ServedTestLines::print(const QString &line)
{
    out << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) << ' ' << line << Qt::endl;
}
