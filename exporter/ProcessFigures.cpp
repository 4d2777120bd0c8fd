#include "ProcessFigures.h"

#include <QFile>
#include <QList>

#include <dirent.h>
#include <unistd.h>

namespace {
QByteArray contents(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // The kernel's files have no size to read up to: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Field 22 of the stat line: the start in clock ticks since the boot. The
// command name (field 2) may hold spaces and parentheses: the fields are
// counted from the last ')'.
qint64 startTicks(const QByteArray &stat)
{
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3 (the state).
    const int index = 22 - 3;
    if (fields.size() <= index)
        return -1;
    bool ok = false;
    const qint64 ticks = fields.at(index).toLongLong(&ok);
    return ok ? ticks : -1;
}

int openDescriptorCount()
{
    DIR *listing = opendir("/proc/self/fd");
    if (!listing)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(listing)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(listing);
    // Less the one the listing itself held open.
    return count - 1;
}

qint64 bootTime(const QByteArray &systemStat)
{
    for (const QByteArray &line : systemStat.split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
            return ok ? seconds : -1;
        }
    }
    return -1;
}
}

ProcessFigures ProcessFigures::ofThisProcess()
{
    ProcessFigures figures;
    figures.startTimeSeconds = startTime(contents("/proc/self/stat"), contents("/proc/stat"), sysconf(_SC_CLK_TCK));
    figures.residentBytes = resident(contents("/proc/self/statm"), sysconf(_SC_PAGESIZE));
    figures.openDescriptors = openDescriptorCount();
    return figures;
}

double ProcessFigures::startTime(const QByteArray &stat, const QByteArray &systemStat, long ticksPerSecond)
{
    const qint64 ticks = startTicks(stat);
    const qint64 boot = bootTime(systemStat);
    if (ticks < 0 || boot < 0 || ticksPerSecond <= 0)
        return -1;
    return double(boot) + double(ticks) / double(ticksPerSecond);
}

qint64 ProcessFigures::resident(const QByteArray &statm, long pageSize)
{
    const QList<QByteArray> fields = statm.simplified().split(' ');
    bool ok = false;
    const qint64 pages = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : -1;
    return ok && pageSize > 0 ? pages * pageSize : -1;
}
