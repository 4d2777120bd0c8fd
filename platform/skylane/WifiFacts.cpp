#include "WifiFacts.h"

#include "Nl80211Reply.h"

#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>

std::string WifiFacts::band() const
{
    const int f = frequencyMHz.value_or(0);
    if (f >= 2400 && f <= 2500)
        return "2.4 GHz";
    if (f >= 5150 && f <= 5895)
        return "5 GHz";
    if (f >= 5925 && f <= 7125)
        return "6 GHz";
    if (f >= 57000 && f <= 71000)
        return "60 GHz";
    return std::string();
}

int WifiFacts::channel() const
{
    const int f = frequencyMHz.value_or(0);
    const std::string inBand = band();
    if (inBand == "2.4 GHz")
        return f == 2484 ? 14 : (f - 2407) / 5;
    if (inBand == "5 GHz")
        return (f - 5000) / 5;
    if (inBand == "6 GHz")
        return f == 5935 ? 2 : (f - 5950) / 5; // 5935 MHz is channel 2, off the grid
    if (inBand == "60 GHz")
        return (f - 56160) / 2160;
    return 0;
}

namespace {

// One dump request on an nl80211 socket; every reply goes to `onReply`.
bool dump(struct nl_sock *sock, int family, std::uint8_t command, std::uint32_t interfaceIndex,
          int (*onReply)(struct nl_msg *, void *), WifiFacts *facts)
{
    struct nl_msg *request = nlmsg_alloc();
    if (!request)
        return false;
    bool sent = genlmsg_put(request, NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, command, 0) != nullptr;
    if (sent && interfaceIndex != 0)
        sent = nla_put_u32(request, NL80211_ATTR_IFINDEX, interfaceIndex) == 0;
    sent = sent && nl_socket_modify_cb(sock, NL_CB_VALID, NL_CB_CUSTOM, onReply, facts) >= 0
           && nl_send_auto(sock, request) >= 0;
    nlmsg_free(request);
    return sent && nl_recvmsgs_default(sock) >= 0;
}

int onInterface(struct nl_msg *reply, void *arg)
{
    auto *facts = static_cast<WifiFacts *>(arg);
    if (!facts->connected)
        readInterfaceReply(reply, facts);
    return NL_OK;
}

int onStation(struct nl_msg *reply, void *arg)
{
    readStationReply(reply, static_cast<WifiFacts *>(arg));
    return NL_OK;
}

} // namespace

WifiFacts WifiFacts::read()
{
    WifiFacts facts;
    struct nl_sock *sock = nl_socket_alloc();
    if (!sock)
        return facts;
    if (genl_connect(sock) == 0) {
        const int family = genl_ctrl_resolve(sock, "nl80211");
        facts.radio = family >= 0;
        // The station dump of the connected interface holds its access point.
        if (facts.radio && dump(sock, family, NL80211_CMD_GET_INTERFACE, 0, onInterface, &facts) && facts.connected)
            dump(sock, family, NL80211_CMD_GET_STATION, facts.interfaceIndex, onStation, &facts);
    }
    nl_socket_free(sock);
    return facts;
}
