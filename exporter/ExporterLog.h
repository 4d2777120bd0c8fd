#ifndef EXPORTERLOG_H
#define EXPORTERLOG_H

#include "common/ModuleLog.h"

// The metrics endpoint's log: its requests refused, its probes and their
// checks.
namespace ExporterLog {
inline ModuleLog metrics{"MetricsEndpoint"};
}

#endif
