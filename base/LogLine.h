#ifndef LOGLINE_H
#define LOGLINE_H

#include "LogSystem.h"

#include <QString>
#include <QTime>

// The one log line format every logger prints:
// "<level padded to 13> <hh:mm:ss.zzz> <module> : <text>" (no line end).
class LogLine
{
public:
    static QString levelName(int level);
    static QString format(LogSystem *logSystem, int module, int level, const QString &text);
    static QString format(LogSystem *logSystem, int module, int level, const QString &text,
                          const QTime &time);
};

#endif
