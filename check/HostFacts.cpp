#include "HostFacts.h"

#include "common/LocalNetwork.h"

HostFacts HostFacts::ofThisMachine()
{
    HostFacts facts;
    facts.localAddresses = localIpv4Strings();
    facts.ssid = currentWifiSsid();
    facts.wifiAtEnd = WifiFacts::read();
    return facts;
}
