#ifndef PROCESSFOOTPRINT_H
#define PROCESSFOOTPRINT_H

#include <QList>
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

// Takes every descriptor this process has left, for tests of what runs
// short of them: lowers the soft limit of open files to a little above
// those open and fills the rest. Everything goes back with release() or at
// the end of the scope.
class DescriptorsTaken
{
public:
    DescriptorsTaken();
    ~DescriptorsTaken() { release(); }
    DescriptorsTaken(const DescriptorsTaken &) = delete;
    DescriptorsTaken &operator=(const DescriptorsTaken &) = delete;

    // False when the limit could not be lowered or nothing was taken.
    bool isTaken() const { return taken && !fillers.isEmpty(); }
    // Gives one descriptor back, for one thing to open.
    void freeOne();
    void release();

private:
    bool taken = false;
    QList<int> fillers;
    quint64 savedSoftLimit = 0;
};

// Raises the soft limit of open files to at least `wanted` (within the hard
// limit); false when the hard limit is lower.
bool raiseOpenFileLimit(int wanted);

#endif
