#ifndef RECENTSOURCES_H
#define RECENTSOURCES_H

#include <QElapsedTimer>
#include <QHash>

#include <optional>

// When each IPv4 source was last noted, for the few sources a machine meets.
// Bounded: a flood of forged sources replaces the oldest ones instead of
// growing it.
class RecentSources
{
public:
    RecentSources();

    // Returns the source forgotten to make room for it, if one was.
    std::optional<quint32> note(quint32 source);
    // Milliseconds since `source` was last noted; none when never noted, or
    // forgotten to make room.
    std::optional<qint64> sinceMs(quint32 source) const;

    static constexpr int capacity = 256;

private:
    QElapsedTimer clock;
    QHash<quint32, qint64> notedAt;
};

#endif
