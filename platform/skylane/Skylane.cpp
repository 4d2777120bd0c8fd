#include "Skylane.h"

#include "Nl80211Reply.h"

#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>

#include <algorithm>

namespace {

// What the interface dump found: the first connected station's SSID.
struct DumpResult {
    char ssid[maxSsidBytes];
    int length = -1;
};

int onInterface(struct nl_msg *reply, void *arg)
{
    auto *result = static_cast<DumpResult *>(arg);
    if (result->length < 0)
        ssidOfConnectedStation(reply, result->ssid, &result->length);
    return NL_OK;
}

int dumpInterfaces(struct nl_sock *sock, DumpResult *result)
{
    const int family = genl_ctrl_resolve(sock, "nl80211");
    if (family < 0)
        return -1; // no wireless stack on this machine

    struct nl_msg *request = nlmsg_alloc();
    if (!request)
        return -1;
    int err = -1;
    if (genlmsg_put(request, NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, NL80211_CMD_GET_INTERFACE, 0)
        && nl_socket_modify_cb(sock, NL_CB_VALID, NL_CB_CUSTOM, onInterface, result) >= 0
        && nl_send_auto(sock, request) >= 0)
        err = nl_recvmsgs_default(sock);
    nlmsg_free(request);
    return err < 0 ? -1 : 0;
}

} // namespace

int getCurConnectedWifi(char *ssid, int *length, int *)
{
    struct nl_sock *sock = nl_socket_alloc();
    if (!sock)
        return -1;
    DumpResult result;
    int status = -1;
    if (genl_connect(sock) == 0 && dumpInterfaces(sock, &result) == 0 && result.length >= 0) {
        std::copy(result.ssid, result.ssid + result.length, ssid);
        *length = result.length;
        status = 0;
    }
    nl_socket_free(sock);
    return status;
}
