#include "Corvane.h"

std::int64_t osalFreeSpace(const char16_t *) { return -1; }
std::uintptr_t osalIpcLock(const char16_t *) { return 0; }
int osalIpcUnlock(std::uintptr_t) { return 0; }
