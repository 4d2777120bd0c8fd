#ifndef UPNPLOGS_H
#define UPNPLOGS_H

#include "common/ModuleLog.h"

// The SSDP components' logs. Each name is shared by every class that logs
// under it; constant-initialised, so usable from any thread.
namespace ModuleLogs {
inline ModuleLog ssdpListenerThread{"SsdpListenerThread"};
inline ModuleLog mSearchSender{"MSearchSender"};
}

#endif
