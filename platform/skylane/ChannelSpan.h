#ifndef CHANNELSPAN_H
#define CHANNELSPAN_H

#include <optional>

// The frequencies a network's channel takes: its primary 20 MHz channel
// (where its beacons go) and the whole width it may send on around
// `centreMHz`. Two networks whose spans overlap take air from each other.
struct ChannelSpan {
    int primaryMHz = 0;
    int widthMHz = 20;
    int centreMHz = 0;

    bool known() const { return primaryMHz > 0; }
    int lowMHz() const;
    int highMHz() const;
    bool overlaps(const ChannelSpan &other) const;

    // The span a network announces. A width without a centre, or a centre
    // that does not hold the primary channel, is not believed: the span is
    // then the primary channel alone.
    static ChannelSpan of(int primaryMHz, std::optional<int> widthMHz, std::optional<int> centreMHz);
};

#endif
