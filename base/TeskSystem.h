#ifndef TESKSYSTEM_H
#define TESKSYSTEM_H

#include "teskbase_export.h"

#include <QString>

#include <cstdint>

// Operating-system helpers.
class TESKBASE_EXPORT TeskSystem
{
public:
    TeskSystem() = delete;

    // Bytes available to the caller on the file system that holds the folder
    // `path`; -1 when `path` is not an existing folder.
    static std::int64_t freeSpace(QString path);
};

#endif
