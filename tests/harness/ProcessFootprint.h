#ifndef PROCESSFOOTPRINT_H
#define PROCESSFOOTPRINT_H

#include <QString>

// What this process holds: open file descriptors and resident memory, for
// load tests that check that a service gives back what a load took.
struct ProcessFootprint {
    int openFiles = 0;
    qint64 residentKiB = 0;

    // Freed memory is handed back to the system first, so that what is
    // still resident is what is still in use.
    static ProcessFootprint now();
    QString toString() const;
};

// Raises the soft limit of open files to at least `wanted` (within the hard
// limit); false when the hard limit is lower.
bool raiseOpenFileLimit(int wanted);

#endif
