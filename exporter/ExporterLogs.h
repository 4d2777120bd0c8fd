#ifndef EXPORTERLOGS_H
#define EXPORTERLOGS_H

#include "common/ModuleLog.h"

// The metrics endpoint's log: the requests it refused, its probes and
// their checks. Constant-initialised, so usable from any thread.
namespace ModuleLogs {
inline ModuleLog metricsEndpoint{"MetricsEndpoint"};
}

#endif
