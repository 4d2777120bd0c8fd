#ifndef INSTANCEMETRICS_H
#define INSTANCEMETRICS_H

#include "Exposition.h"
#include "ProbeRunner.h"
#include "check/ServedTest.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/registry.h>

#include <QObject>

// What /metrics answers: this instance's own counters since it started
// (the tests it served to peers by kind and outcome and the bytes they
// moved, the requests its services refused by reason, the probes the
// endpoint ran), whether a probe runs now, and the process's own figures.
class InstanceMetrics : public QObject
{
    Q_OBJECT

public:
    InstanceMetrics();

    void noteServed(const ServedTest &test);
    void noteProbe(ProbeRunner::Ending ending);

    // Everything, as of now; `probeRunning` and `probesWaiting` from the
    // probe runner.
    Exposition::Families collect(bool probeRunning, int probesWaiting) const;

    // The label values of a served test.
    static std::string kindLabel(ServedTest::Kind kind);
    static std::string outcomeLabel(ServedTest::Outcome outcome);

private:
    prometheus::Registry registry;
    prometheus::Family<prometheus::Counter> &servedTests;
    prometheus::Family<prometheus::Counter> &servedBytes;
    prometheus::Family<prometheus::Counter> &probes;
};

#endif
