#ifndef REPORTCOMPOSER_H
#define REPORTCOMPOSER_H

#include "CheckSequence.h"
#include "HostFacts.h"
#include "report/CheckReport.h"

// Turns what a check's sequence found into the report a person reads.
namespace ReportComposer {
// The report of a check's result on the machine `host` describes, on top
// of what was `gathered` beside the sequence for the same check (round
// trips, the peer's facts). Round trips while nothing was uploaded (the
// peer offers no upload) are left out: they tell nothing.
CheckReport compose(const CheckSequence::CheckResult &result, const HostFacts &host, const CheckReport &gathered);
CheckReport compose(const CheckSequence::CheckResult &result, const HostFacts &host);
}

#endif
