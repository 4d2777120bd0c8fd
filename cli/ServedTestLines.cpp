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
    if (throttle.admit(test, ServedTestThrottle::Clock::now()))
        print(test.line());
    if (!ticks.isActive())
        ticks.start();
}

void ServedTestLines::tellHeldBack()
{
    for (const QString &line : throttle.due(ServedTestThrottle::Clock::now()))
        print(line);
    if (throttle.idle())
        ticks.stop();
}

// Flushed line by line: a journal or a pipe sees each test as it ends.
void ServedTestLines::print(const QString &line)
{
    out << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) << ' ' << line << Qt::endl;
}
