#ifndef CONNECTIONLIMITS_H
#define CONNECTIONLIMITS_H

#include <QHash>
#include <QObject>

// Counts a server's connections, per source address and in all, so that
// one host cannot take the server from the others. A connection admitted
// is counted until it is destroyed, or until it gives way to a newcomer
// (giveWayTo()). One thread uses an instance.
class ConnectionLimits : public QObject
{
    Q_OBJECT

public:
    ConnectionLimits(int perSource, int total);

    // False, and nothing counted, when `source` or the server is at its limit.
    bool admit(QObject *connection, quint32 source);

    // `connection` has asked for what it came for: it no longer gives way.
    void markBusy(QObject *connection);

    // When the server is full and a newcomer from `source` (below its own
    // limit) is refused: the idle connection that gives way to it, no
    // longer counted, for the caller to close; null when none may. It is
    // the longest idle one of the source that holds the most connections,
    // and only when that source holds more than `source` does, so that
    // giving way always evens the shares out, and a newcomer is the last
    // of its source to go.
    QObject *giveWayTo(quint32 source);

private:
    struct Held {
        quint32 source;
        quint64 order; // admission order: lower came first
        bool busy;
    };
    void release(QObject *connection);

    const int perSource;
    const int total;
    QHash<QObject *, Held> held;
    QHash<quint32, int> ofSource;
    quint64 admitted = 0;
};

#endif
