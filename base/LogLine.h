#ifndef LOGLINE_H
#define LOGLINE_H

#include "LogSystem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The one log line format every logger prints:
// "<level padded to 13> <hh:mm:ss.zzz> <module> : <text>" (no line end).
class LogLine
{
public:
    // Stamped with the current local time.
    static QString format(LogSystem *logSystem, int module, int level, const QString &text);
    // The line as a log file holds it: 8-bit text ending in a line feed.
    static QByteArray fileLine(LogSystem *logSystem, int module, int level, const QString &text);
    // The line a log file starts with at each start.
    static QByteArray header(const QDateTime &startedAt);

private:
    static QString format(LogSystem *logSystem, int module, int level, const QString &text,
                          QLatin1String time);
    static QLatin1String currentTimeText();
};

#endif
