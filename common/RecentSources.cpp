#include "RecentSources.h"

RecentSources::RecentSources()
{
    clock.start();
}

void RecentSources::note(quint32 source)
{
    if (!notedAt.contains(source) && notedAt.size() >= capacity) {
        auto oldest = notedAt.begin();
        for (auto it = notedAt.begin(); it != notedAt.end(); ++it) {
            if (it.value() < oldest.value())
                oldest = it;
        }
        notedAt.erase(oldest);
    }
    notedAt.insert(source, clock.elapsed());
}

std::optional<qint64> RecentSources::sinceMs(quint32 source) const
{
    const auto it = notedAt.constFind(source);
    if (it == notedAt.constEnd())
        return std::nullopt;
    return clock.elapsed() - it.value();
}
