#include "Nl80211Session.h"

#include <netlink/errno.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <linux/nl80211.h>

namespace {

int onValid(struct nl_msg *reply, void *arg)
{
    (*static_cast<const std::function<void(nl_msg *)> *>(arg))(reply);
    return NL_OK;
}

} // namespace

Nl80211Session::Nl80211Session()
    : sock(nl_socket_alloc())
{
    if (sock && genl_connect(sock) == 0)
        family = genl_ctrl_resolve(sock, "nl80211");
}

Nl80211Session::~Nl80211Session()
{
    if (sock)
        nl_socket_free(sock);
}

bool Nl80211Session::dump(std::uint8_t command, std::uint32_t interfaceIndex,
                          const std::function<void(nl_msg *)> &onReply)
{
    if (!radio())
        return false;
    struct nl_msg *request = nlmsg_alloc();
    if (!request)
        return false;
    bool sent = genlmsg_put(request, NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, command, 0) != nullptr;
    if (sent && interfaceIndex != 0)
        sent = nla_put_u32(request, NL80211_ATTR_IFINDEX, interfaceIndex) == 0;
    // The callback's argument outlives the receive below, which is the only
    // place libnl calls it from.
    auto *handler = const_cast<std::function<void(nl_msg *)> *>(&onReply);
    sent = sent && nl_socket_modify_cb(sock, NL_CB_VALID, NL_CB_CUSTOM, onValid, handler) >= 0
           && nl_send_auto(sock, request) >= 0;
    nlmsg_free(request);
    if (!sent)
        return false;
    const int err = nl_recvmsgs_default(sock);
    return err >= 0 || err == -NLE_DUMP_INTR;
}
