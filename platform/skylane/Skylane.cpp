#include "Skylane.h"

#include "Nl80211Reply.h"
#include "Nl80211Session.h"

#include <linux/nl80211.h>

#include <algorithm>

int getCurConnectedWifi(char *ssid, int *length, int *)
{
    char found[maxSsidBytes];
    int foundLength = -1;
    Nl80211Session session;
    const bool listed = session.dump(NL80211_CMD_GET_INTERFACE, 0, [&](nl_msg *reply) {
        if (foundLength < 0)
            ssidOfConnectedStation(reply, found, &foundLength);
    });
    if (!listed || foundLength < 0)
        return -1;
    std::copy(found, found + foundLength, ssid);
    *length = foundLength;
    return 0;
}
