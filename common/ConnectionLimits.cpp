#include "ConnectionLimits.h"

ConnectionLimits::ConnectionLimits(int perSource, int total)
    : perSource(perSource)
    , total(total)
{
}

bool ConnectionLimits::admit(QObject *connection, quint32 source)
{
    int &held = ofSource[source];
    if (held >= perSource || count >= total) {
        if (held == 0)
            ofSource.remove(source);
        return false;
    }
    ++held;
    ++count;
    connect(connection, &QObject::destroyed, this, [this, source] {
        --count;
        if (--ofSource[source] <= 0)
            ofSource.remove(source);
    });
    return true;
}
