#ifndef REACHLOGS_H
#define REACHLOGS_H

#include "common/ModuleLog.h"

// The round-trip, port and echo components' logs. Each name is shared by every class that logs
// under it; constant-initialised, so usable from any thread.
namespace ModuleLogs {
inline ModuleLog tcpClients{"TcpClients"};
inline ModuleLog udpClients{"UdpClients"};
inline ModuleLog udpServers{"UdpServers"};
}

#endif
