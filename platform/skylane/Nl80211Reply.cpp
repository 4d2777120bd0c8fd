#include "Nl80211Reply.h"

#include <linux/nl80211.h>
#include <netlink/genl/genl.h>

#include <cstdint>
#include <cstring>

int ssidOfConnectedStation(struct nl_msg *reply, char *ssid, int *length)
{
    struct nlattr *attrs[NL80211_ATTR_MAX + 1];
    if (genlmsg_parse(nlmsg_hdr(reply), 0, attrs, NL80211_ATTR_MAX, nullptr) < 0)
        return -1;

    const struct nlattr *type = attrs[NL80211_ATTR_IFTYPE];
    if (!type || nla_len(type) < int(sizeof(std::uint32_t)) || nla_get_u32(type) != NL80211_IFTYPE_STATION)
        return -1;

    // The kernel names the SSID of a station only while it is connected.
    const struct nlattr *name = attrs[NL80211_ATTR_SSID];
    if (!name || nla_len(name) > maxSsidBytes)
        return -1;

    const int bytes = nla_len(name);
    std::memcpy(ssid, nla_data(name), bytes);
    *length = bytes;
    return 0;
}
