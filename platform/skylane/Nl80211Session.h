#ifndef NL80211SESSION_H
#define NL80211SESSION_H

#include <cstdint>
#include <functional>

struct nl_msg;
struct nl_sock;

// A generic netlink socket talking to the kernel's nl80211 family, for
// the dump requests every reader of the radio makes. A machine without a
// wireless stack has no such family: radio() is false and nothing dumps.
class Nl80211Session
{
public:
    Nl80211Session();
    ~Nl80211Session();
    Nl80211Session(const Nl80211Session &) = delete;
    Nl80211Session &operator=(const Nl80211Session &) = delete;

    bool radio() const { return family >= 0; }

    // Sends one dump request of `command` (for one interface when
    // `interfaceIndex` is not 0) and hands every reply to `onReply`.
    // Returns whether the kernel answered the whole dump; a dump the
    // kernel marked interrupted (its list changed meanwhile) counts, each
    // reply in it being whole.
    bool dump(std::uint8_t command, std::uint32_t interfaceIndex, const std::function<void(nl_msg *)> &onReply);

private:
    nl_sock *sock = nullptr;
    int family = -1;
};

#endif
