#include "RecentSources.h"

RecentSources::RecentSources()
{
    clock.start();
}

std::optional<quint32> RecentSources::note(quint32 source)
{
    std::optional<quint32> forgotten;
    if (!notedAt.contains(source) && notedAt.size() >= capacity) {
        auto oldest = notedAt.begin();
        for (auto it = notedAt.begin(); it != notedAt.end(); ++it) {
            if (it.value() < oldest.value())
                oldest = it;
        }
        forgotten = oldest.key();
        notedAt.erase(oldest);
    }
    notedAt.insert(source, clock.elapsed());
    return forgotten;
}

std::optional<qint64> RecentSources::sinceMs(quint32 source) const
{
    const auto it = notedAt.constFind(source);
    if (it == notedAt.constEnd())
        return std::nullopt;
    return clock.elapsed() - it.value();
}
