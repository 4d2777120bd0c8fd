#include "ProcessFootprint.h"

#include <QDir>
#include <QFile>

#include <malloc.h>
#include <sys/resource.h>

ProcessFootprint ProcessFootprint::now()
{
    malloc_trim(0);
    ProcessFootprint footprint;
    footprint.openFiles = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                footprint.residentKiB = line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return footprint;
}

QString ProcessFootprint::toString() const
{
    return QStringLiteral("%1 descriptors, %2 KiB resident").arg(openFiles).arg(residentKiB);
}

bool raiseOpenFileLimit(int wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= rlim_t(wanted))
        return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < rlim_t(wanted))
        return false;
    limit.rlim_cur = rlim_t(wanted);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}
