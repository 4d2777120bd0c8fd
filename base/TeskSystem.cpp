#include "TeskSystem.h"

#include <Corvane.h>

#include <QDir>

std::int64_t TeskSystem::freeSpace(QString path)
{
    if (!QDir(path).exists())
        return -1;
    // utf16() is zero-terminated.
    return osalFreeSpace(reinterpret_cast<const char16_t *>(path.utf16()));
}
