#ifndef BANDWIDTHLOGS_H
#define BANDWIDTHLOGS_H

#include "common/ModuleLog.h"

// The bandwidth measurement's logs, one per end. Each name is shared by every class that logs
// under it; constant-initialised, so usable from any thread.
namespace ModuleLogs {
inline ModuleLog bandwidthSender{"BandwidthSender"};
inline ModuleLog bandwidthUdpTester{"BandwidthUdpTester"};
inline ModuleLog udpBandwidthServer{"UdpBandwidthServer"};
inline ModuleLog udpUploadClient{"UdpUploadClient"};
inline ModuleLog udpUploadServer{"UdpUploadServer"};
}

#endif
