#ifndef PROCESSFIGURES_H
#define PROCESSFIGURES_H

#include <QByteArray>
#include <QtGlobal>

// What this process holds, as the kernel tells it under /proc/self: when
// it started, its open descriptors and its resident memory. A figure that
// could not be read is negative.
struct ProcessFigures
{
    double startTimeSeconds = -1;  // since the epoch
    int openDescriptors = -1;
    qint64 residentBytes = -1;

    static ProcessFigures ofThisProcess();

    // The start time from /proc/self/stat's text, the boot time from
    // /proc/stat's and the clock's ticks per second; negative when either
    // text is not as the kernel writes it.
    static double startTime(const QByteArray &stat, const QByteArray &systemStat, long ticksPerSecond);
    // Resident bytes from /proc/self/statm's text and the page size.
    static qint64 resident(const QByteArray &statm, long pageSize);
};

#endif
