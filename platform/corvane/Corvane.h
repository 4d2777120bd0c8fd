#ifndef CORVANE_H
#define CORVANE_H

#include <cstdint>

// Small OS-helper layer. Strings cross as zero-terminated UTF-16.

// Bytes available to the caller on the file system that holds `path`;
// -1 when it cannot be told.
std::int64_t osalFreeSpace(const char16_t *path);

// Takes the named inter-process lock without waiting. Returns 0 when another
// holder has it, else a handle for osalIpcUnlock. A lock whose holder dies
// is free again. All processes of one user meet in one lock folder, chosen
// by the user id alone: /run/user/<uid>/tesk-locks when the system made that
// runtime folder, else /tmp/tesk-locks-<uid>.
std::uintptr_t osalIpcLock(const char16_t *name);

// Releases a lock taken with osalIpcLock. Returns 0 on success.
int osalIpcUnlock(std::uintptr_t handle);

#endif
