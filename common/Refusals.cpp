#include "Refusals.h"

#include <array>
#include <atomic>

namespace {
std::array<std::atomic<quint64>, Refusals::reasonCount> counts{};
}

void Refusals::count(Reason reason)
{
    counts[std::size_t(reason)].fetch_add(1, std::memory_order_relaxed);
}

quint64 Refusals::counted(Reason reason)
{
    return counts[std::size_t(reason)].load(std::memory_order_relaxed);
}
