#include "LogLine.h"

#include <QStringList>
#include <QTime>

namespace {
const char *const levelNames[] = {
    "FATAL", "CRITICAL", "ERROR", "MAJOR WARNING",
    "MAJOR MSG", "MINOR WARNING", "MINOR MSG", "DETAIL MSG",
};
const int levelNameWidth = 13;
}

QString LogLine::levelName(int level)
{
    if (level < 0 || level > LogSystem::DetailMsg)
        return QString();
    return QString::fromLatin1(levelNames[level]);
}

QString LogLine::format(LogSystem *logSystem, int module, int level, const QString &text)
{
    return format(logSystem, module, level, text, QTime::currentTime());
}

QString LogLine::format(LogSystem *logSystem, int module, int level, const QString &text,
                        const QTime &time)
{
    QString moduleName;
    if (logSystem) {
        const QStringList modules = logSystem->getRegisteredModules();
        if (module >= 0 && module < modules.size())
            moduleName = modules.at(module);
    }
    return QStringLiteral("%1 %2 %3 : %4")
        .arg(levelName(level), -levelNameWidth)
        .arg(time.toString(QStringLiteral("hh:mm:ss.zzz")), moduleName, text);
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
