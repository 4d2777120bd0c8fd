#include "LatencyFigures.h"

#include <algorithm>
#include <cmath>

namespace {

// The value below which `share` of the sorted values lie, interpolated
// between neighbours.
double quantile(const QList<double> &sorted, double share)
{
    const double at = share * double(sorted.size() - 1);
    const auto below = qsizetype(std::floor(at));
    const auto above = std::min(below + 1, sorted.size() - 1);
    return sorted.at(below) + (sorted.at(above) - sorted.at(below)) * (at - double(below));
}

} // namespace

LatencyFigures LatencyFigures::of(const QList<double> &roundTripsMs, int sent)
{
    LatencyFigures f;
    f.sent = sent;
    f.received = int(roundTripsMs.size());
    if (roundTripsMs.isEmpty())
        return f;
    QList<double> sorted = roundTripsMs;
    std::sort(sorted.begin(), sorted.end());
    f.minMs = sorted.first();
    f.maxMs = sorted.last();
    f.medianMs = quantile(sorted, 0.5);
    f.p90Ms = quantile(sorted, 0.9);
    double steps = 0;
    for (qsizetype i = 1; i < roundTripsMs.size(); ++i)
        steps += std::fabs(roundTripsMs.at(i) - roundTripsMs.at(i - 1));
    f.jitterMs = roundTripsMs.size() > 1 ? steps / double(roundTripsMs.size() - 1) : 0;
    return f;
}
