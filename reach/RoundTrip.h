#ifndef ROUNDTRIP_H
#define ROUNDTRIP_H

#include <QList>

// One answered latency probe: when it was sent, counted from the start of
// its phase, and how long its answer took.
struct RoundTrip
{
    double atMs = 0;
    double ms = 0;

    // The round trips alone, in the same order.
    static QList<double> durations(const QList<RoundTrip> &roundTrips)
    {
        QList<double> ms;
        ms.reserve(roundTrips.size());
        for (const RoundTrip &r : roundTrips)
            ms.append(r.ms);
        return ms;
    }
};

#endif
