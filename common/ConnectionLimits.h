#ifndef CONNECTIONLIMITS_H
#define CONNECTIONLIMITS_H

#include <QHash>
#include <QObject>

// Counts a server's connections, per source address and in all, so that
// one host cannot take the server from the others. A connection admitted
// is counted until it is destroyed. One thread uses an instance.
class ConnectionLimits : public QObject
{
    Q_OBJECT

public:
    ConnectionLimits(int perSource, int total);

    // False, and nothing counted, when `source` or the server is at its limit.
    bool admit(QObject *connection, quint32 source);

private:
    const int perSource;
    const int total;
    QHash<quint32, int> ofSource;
    int count = 0;
};

#endif
