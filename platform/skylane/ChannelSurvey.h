#ifndef CHANNELSURVEY_H
#define CHANNELSURVEY_H

#include <cstdint>
#include <optional>

struct WifiFacts;

// One reading of the radio's survey of the channel it is connected on:
// how long it has listened there and how much of that time the channel
// was busy, spent receiving and spent sending (counters in milliseconds
// that only grow while the radio stays on the channel), and the noise
// floor. Drivers give what they measure; many give no survey at all.
struct ChannelSurvey {
    enum class State {
        NoRadio,    // no wireless stack, or no connected station interface
        NotOffered, // the driver gives no survey of the channel in use
        Read,
    };

    State state = State::NoRadio;
    int frequencyMHz = 0;
    bool inUse = false; // the driver flagged it as the channel in use
    std::optional<int> noiseDbm;
    std::optional<std::uint64_t> activeMs;
    std::optional<std::uint64_t> busyMs;
    std::optional<std::uint64_t> receiveMs;
    std::optional<std::uint64_t> transmitMs;

    // Reads the survey of the channel `facts` are connected on, from the
    // kernel's survey dump of their interface (no privileges needed).
    static ChannelSurvey read(const WifiFacts &facts);
};

#endif
