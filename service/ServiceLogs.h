#ifndef SERVICELOGS_H
#define SERVICELOGS_H

#include "common/ModuleLog.h"

// The test service's log. Each name is shared by every class that logs
// under it; constant-initialised, so usable from any thread.
namespace ModuleLogs {
inline ModuleLog tcpServers{"TcpServers"};
}

#endif
