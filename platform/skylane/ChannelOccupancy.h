#ifndef CHANNELOCCUPANCY_H
#define CHANNELOCCUPANCY_H

#include "ChannelSurvey.h"

#include <cstdint>
#include <optional>

// How busy the channel in use was between two survey readings (the start
// of a check and the start of its measurement): the shares of the time the radio listened
// that the channel was busy, that it received and that it sent, each
// where the driver counts it, and the noise floor at the end.
struct ChannelOccupancy {
    enum class State {
        NoRadio,    // no connected Wi-Fi
        NotOffered, // the driver gives no survey of the channel
        Unknown,    // read, but the readings do not make a share: the
                    // channel changed, a counter went backwards or grew
                    // more than the time, or no time passed
        Measured,
    };

    State state = State::NoRadio;
    int frequencyMHz = 0;
    std::uint64_t measuredMs = 0;
    std::optional<double> busyShare; // 0 to 1
    std::optional<double> receiveShare;
    std::optional<double> transmitShare;
    std::optional<int> noiseDbm;

    static ChannelOccupancy between(const ChannelSurvey &start, const ChannelSurvey &end);
};

#endif
