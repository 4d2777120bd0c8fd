#include "ChannelSurvey.h"

#include "Nl80211Reply.h"
#include "Nl80211Session.h"
#include "WifiFacts.h"

#include <linux/nl80211.h>

ChannelSurvey ChannelSurvey::read(const WifiFacts &facts)
{
    ChannelSurvey survey;
    if (!facts.connected || facts.interfaceIndex == 0)
        return survey;
    Nl80211Session session;
    if (!session.radio())
        return survey;
    survey.state = State::NotOffered;
    const int frequency = facts.frequencyMHz.value_or(0);
    session.dump(NL80211_CMD_GET_SURVEY, facts.interfaceIndex,
                 [&survey, frequency](nl_msg *reply) { readSurveyReply(reply, frequency, &survey); });
    return survey;
}
