#include "HostFacts.h"

#include "common/LocalNetwork.h"

HostFacts HostFacts::ofThisMachine()
{
    return HostFacts{localIpv4Strings(), currentWifiSsid()};
}
