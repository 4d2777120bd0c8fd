#ifndef LATENCYFIGURES_H
#define LATENCYFIGURES_H

#include <QList>
#include <QtGlobal>

// The round trips of one phase of latency probes: how many were sent and
// answered, and the spread of the answered ones in milliseconds.
struct LatencyFigures
{
    int sent = 0;
    int received = 0;
    double minMs = 0;
    double medianMs = 0;
    double p90Ms = 0;
    double maxMs = 0;
    // Mean difference between consecutive round trips, in the order the
    // probes were sent.
    double jitterMs = 0;
    // The answers came from an echo that returns no token (an older
    // peer's): a host that saw the probes could have sent them.
    bool olderEcho = false;

    bool measured() const { return received > 0; }

    // The figures of `roundTripsMs` (answered probes, in sending order) out
    // of `sent` probes.
    static LatencyFigures of(const QList<double> &roundTripsMs, int sent);
};

#endif
