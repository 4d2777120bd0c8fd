#ifndef TESKINTERPROCESSLOCK_H
#define TESKINTERPROCESSLOCK_H

#include "teskbase_export.h"

#include <QString>

#include <cstdint>

// A lock named across processes (and across lock objects of one process).
// lock() never waits: it reports at once whether the lock was granted.
// A lock whose holding process dies is free again; destroying the object
// releases a held lock.
class TESKBASE_EXPORT TeskInterProcessLock
{
public:
    explicit TeskInterProcessLock(QString name);
    ~TeskInterProcessLock();
    TeskInterProcessLock(const TeskInterProcessLock &) = delete;
    TeskInterProcessLock &operator=(const TeskInterProcessLock &) = delete;

    bool lock();
    void unlock();

private:
    QString lockName;
    std::uintptr_t handle;
};

#endif
