#include "ConnectionLimits.h"

ConnectionLimits::ConnectionLimits(int perSource, int total)
    : perSource(perSource)
    , total(total)
{
}

bool ConnectionLimits::admit(QObject *connection, quint32 source)
{
    const int ofThisSource = ofSource.value(source);
    if (ofThisSource >= perSource || held.size() >= total)
        return false;
    ofSource.insert(source, ofThisSource + 1);
    held.insert(connection, Held{source, admitted++, false});
    connect(connection, &QObject::destroyed, this, [this, connection] { release(connection); });
    return true;
}

void ConnectionLimits::markBusy(QObject *connection)
{
    const auto it = held.find(connection);
    if (it != held.end())
        it->busy = true;
}

QObject *ConnectionLimits::giveWayTo(quint32 source)
{
    const int newcomers = ofSource.value(source);
    if (held.size() < total || newcomers >= perSource)
        return nullptr;
    QObject *chosen = nullptr;
    int chosenShare = newcomers;
    quint64 chosenOrder = 0;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (it->busy)
            continue;
        const int share = ofSource.value(it->source);
        if (share > chosenShare || (chosen && share == chosenShare && it->order < chosenOrder)) {
            chosen = it.key();
            chosenShare = share;
            chosenOrder = it->order;
        }
    }
    if (chosen) {
        disconnect(chosen, &QObject::destroyed, this, nullptr);
        release(chosen);
    }
    return chosen;
}

void ConnectionLimits::release(QObject *connection)
{
    const auto it = held.find(connection);
    if (it == held.end())
        return;
    const quint32 source = it->source;
    held.erase(it);
    if (--ofSource[source] <= 0)
        ofSource.remove(source);
}
