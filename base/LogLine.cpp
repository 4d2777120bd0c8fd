#include "LogLine.h"

#include <QStringList>

#include <cstdio>
#include <ctime>

namespace {
// The level names, padded with spaces to the 13 characters of the line's
// first field.
const char *const levelFields[] = {
    "FATAL        ", "CRITICAL     ", "ERROR        ", "MAJOR WARNING",
    "MAJOR MSG    ", "MINOR WARNING", "MINOR MSG    ", "DETAIL MSG   ",
};
const int levelNameWidth = 13;

QLatin1String levelField(int level)
{
    if (level < 0 || level > LogSystem::DetailMsg)
        return QLatin1String("             ");
    return QLatin1String(levelFields[level], levelNameWidth);
}
const int timeTextLength = 12; // hh:mm:ss.zzz
const qint64 msecsPerSecond = 1000;
}

QString LogLine::format(LogSystem *logSystem, int module, int level, const QString &text)
{
    return format(logSystem, module, level, text, currentTimeText());
}

QString LogLine::format(LogSystem *logSystem, int module, int level, const QString &text,
                        QLatin1String time)
{
    QString moduleName;
    if (logSystem) {
        const QStringList modules = logSystem->getRegisteredModules();
        if (module >= 0 && module < modules.size())
            moduleName = modules.at(module);
    }
    QString line;
    line.reserve(levelNameWidth + 1 + timeTextLength + 1 + moduleName.size() + 3 + text.size());
    line.append(levelField(level));
    line.append(QLatin1Char(' '));
    line.append(time);
    line.append(QLatin1Char(' '));
    line.append(moduleName);
    line.append(QLatin1String(" : "));
    line.append(text);
    return line;
}

// Converting to local time rereads the time zone, which costs more than
// the rest of a line; it runs once per second and thread, not per line.
QLatin1String LogLine::currentTimeText()
{
    thread_local qint64 cachedSecond = -1;
    thread_local char text[timeTextLength + 1];

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now / msecsPerSecond;
    if (second != cachedSecond) {
        tzset();
        const std::time_t seconds = std::time_t(second);
        std::tm local;
        localtime_r(&seconds, &local);
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.000", local.tm_hour, local.tm_min, local.tm_sec);
        cachedSecond = second;
    }
    const int msecs = int(now % msecsPerSecond);
    text[9] = char('0' + msecs / 100);
    text[10] = char('0' + msecs / 10 % 10);
    text[11] = char('0' + msecs % 10);
    return QLatin1String(text, timeTextLength);
}

QByteArray LogLine::fileLine(LogSystem *logSystem, int module, int level, const QString &text)
{
    QByteArray line = format(logSystem, module, level, text).toLatin1();
    line.append('\n');
    return line;
}

QByteArray LogLine::header(const QDateTime &startedAt)
{
    const QByteArray rule(19, '-');
    return rule + " Log file started at " + startedAt.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1()
        + ' ' + rule + '\n';
}
