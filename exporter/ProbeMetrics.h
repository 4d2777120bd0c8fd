#ifndef PROBEMETRICS_H
#define PROBEMETRICS_H

#include "Exposition.h"
#include "report/CheckReport.h"

// What /probe answers for one check: its result and figures as metrics, in
// Prometheus's base units (seconds, bytes per second, ratios: a rate of
// 8 Mbit/s is 1e6), labelled only by stage,
// direction, phase and side. A figure the check did not get is left out,
// never given as zero. Pure.
class ProbeMetrics
{
public:
    static Exposition::Families of(const CheckReport &report, qint64 durationMs);

    // The state-set values a stage's result takes, as labels.
    static std::string resultLabel(CheckReport::Outcome outcome);
};

#endif
