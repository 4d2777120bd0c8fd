// The channel's survey as read from the kernel's dump, and the busy share
// two readings make: the input's first byte picks the frequency the link
// is connected on, its second where the rest splits into two replies'
// attributes (after their generic netlink headers). The start's reading
// is the first reply, the end's the second, and a dump of both picks one
// of them. Whatever they hold, a share is a share of time actually
// measured.
#include <ChannelOccupancy.h>
#include <ChannelSurvey.h>
#include <Nl80211Reply.h>

#include <linux/nl80211.h>
#include <netlink/genl/genl.h>

#include <cstdlib>

namespace {

void readReply(const uint8_t *data, size_t size, int connectedMHz, ChannelSurvey *survey)
{
    nl_msg *reply = nlmsg_alloc_size(size + 64);
    if (reply && genlmsg_put(reply, 0, 0, 0x1c, 0, 0, NL80211_CMD_NEW_SURVEY_RESULTS, 0)
        && nlmsg_append(reply, const_cast<uint8_t *>(data), size, NLMSG_ALIGNTO) == 0) {
        readSurveyReply(reply, connectedMHz, survey);
    }
    nlmsg_free(reply);
}

bool isShare(const std::optional<double> &share)
{
    return !share || (*share >= 0 && *share <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    const int frequencies[] = {0, 2412, 2437, 5180};
    const int connectedMHz = frequencies[data[0] % 4];
    const size_t rest = size - 2;
    const size_t split = rest == 0 ? 0 : data[1] % (rest + 1);
    const uint8_t *first = data + 2;
    const uint8_t *second = first + split;

    ChannelSurvey start;
    start.state = ChannelSurvey::State::NotOffered;
    readReply(first, split, connectedMHz, &start);
    ChannelSurvey end;
    end.state = ChannelSurvey::State::NotOffered;
    readReply(second, rest - split, connectedMHz, &end);
    ChannelSurvey dumped;
    dumped.state = ChannelSurvey::State::NotOffered;
    readReply(first, split, connectedMHz, &dumped);
    readReply(second, rest - split, connectedMHz, &dumped);
    if (start.inUse && (dumped.frequencyMHz != start.frequencyMHz || dumped.activeMs != start.activeMs))
        std::abort(); // a flagged channel is never replaced

    for (const ChannelSurvey &survey : {start, end, dumped}) {
        if (survey.state == ChannelSurvey::State::Read && (survey.frequencyMHz <= 0 || survey.frequencyMHz > 100000))
            std::abort();
    }
    const ChannelOccupancy occupancy = ChannelOccupancy::between(start, end);
    if (occupancy.state == ChannelOccupancy::State::Measured && occupancy.measuredMs == 0)
        std::abort();
    if (!isShare(occupancy.busyShare) || !isShare(occupancy.receiveShare) || !isShare(occupancy.transmitShare))
        std::abort();
    return 0;
}
