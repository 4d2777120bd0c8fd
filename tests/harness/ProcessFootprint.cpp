#include "ProcessFootprint.h"

#include <QDir>
#include <QFile>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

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

DescriptorsTaken::DescriptorsTaken()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    savedSoftLimit = limit.rlim_cur;
    int highest = 0;
    const QStringList open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : open)
        highest = qMax(highest, fd.toInt());
    limit.rlim_cur = rlim_t(highest + 64);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    taken = true;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        fillers.append(fd);
}

void DescriptorsTaken::freeOne()
{
    if (!fillers.isEmpty())
        ::close(fillers.takeLast());
}

void DescriptorsTaken::release()
{
    for (int fd : std::as_const(fillers))
        ::close(fd);
    fillers.clear();
    if (!taken)
        return;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = rlim_t(savedSoftLimit);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    taken = false;
}
