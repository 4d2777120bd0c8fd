#include "TeskInterProcessLock.h"

#include <Corvane.h>

TeskInterProcessLock::TeskInterProcessLock(QString name)
    : lockName(QStringLiteral("TeskLock") + name)
    , handle(0)
{
}

TeskInterProcessLock::~TeskInterProcessLock()
{
    unlock();
}

bool TeskInterProcessLock::lock()
{
    // Asking again while held would lose the handle and keep the lock
    // until the process ends.
    if (handle != 0)
        return true;
    handle = osalIpcLock(reinterpret_cast<const char16_t *>(lockName.utf16()));
    return handle != 0;
}

void TeskInterProcessLock::unlock()
{
    if (handle == 0)
        return;
    osalIpcUnlock(handle);
    handle = 0;
}
