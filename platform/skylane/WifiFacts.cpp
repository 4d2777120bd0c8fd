#include "WifiFacts.h"

#include "Nl80211Reply.h"
#include "WifiChannel.h"

#include "Nl80211Session.h"

#include <linux/nl80211.h>

std::string WifiFacts::band() const
{
    return WifiChannel::name(WifiChannel::bandOf(frequencyMHz.value_or(0)));
}

int WifiFacts::channel() const
{
    return WifiChannel::number(frequencyMHz.value_or(0));
}

WifiFacts WifiFacts::read()
{
    WifiFacts facts;
    Nl80211Session session;
    facts.radio = session.radio();
    // The station dump of the connected interface holds its access point.
    const bool listed = session.dump(NL80211_CMD_GET_INTERFACE, 0, [&facts](nl_msg *reply) {
        if (!facts.connected)
            readInterfaceReply(reply, &facts);
    });
    if (listed && facts.connected)
        session.dump(NL80211_CMD_GET_STATION, facts.interfaceIndex,
                     [&facts](nl_msg *reply) { readStationReply(reply, &facts); });
    return facts;
}
