#include "ChannelOccupancy.h"

namespace {

// A counter that went backwards, or grew more than the time measured,
// was reset or is wrong: nothing between the two readings can be trusted.
bool consistent(const std::optional<std::uint64_t> &start, const std::optional<std::uint64_t> &end,
                std::uint64_t measuredMs)
{
    return !start || !end || (*end >= *start && *end - *start <= measuredMs);
}

// A counter's share of the time measured; none where the driver does not
// count it.
std::optional<double> shareOf(const std::optional<std::uint64_t> &start, const std::optional<std::uint64_t> &end,
                              std::uint64_t measuredMs)
{
    if (!start || !end)
        return std::nullopt;
    return double(*end - *start) / double(measuredMs);
}

} // namespace

ChannelOccupancy ChannelOccupancy::between(const ChannelSurvey &start, const ChannelSurvey &end)
{
    ChannelOccupancy occupancy;
    if (start.state == ChannelSurvey::State::NoRadio || end.state == ChannelSurvey::State::NoRadio)
        return occupancy;
    if (start.state == ChannelSurvey::State::NotOffered && end.state == ChannelSurvey::State::NotOffered) {
        occupancy.state = State::NotOffered;
        return occupancy;
    }
    occupancy.state = State::Unknown;
    occupancy.frequencyMHz = end.frequencyMHz;
    occupancy.noiseDbm = end.noiseDbm;
    if (start.state != ChannelSurvey::State::Read || end.state != ChannelSurvey::State::Read
        || start.frequencyMHz != end.frequencyMHz || !start.activeMs || !end.activeMs
        || *end.activeMs <= *start.activeMs)
        return occupancy;

    const std::uint64_t measuredMs = *end.activeMs - *start.activeMs;
    if (!consistent(start.busyMs, end.busyMs, measuredMs) || !consistent(start.receiveMs, end.receiveMs, measuredMs)
        || !consistent(start.transmitMs, end.transmitMs, measuredMs))
        return occupancy;

    occupancy.state = State::Measured;
    occupancy.measuredMs = measuredMs;
    occupancy.busyShare = shareOf(start.busyMs, end.busyMs, measuredMs);
    occupancy.receiveShare = shareOf(start.receiveMs, end.receiveMs, measuredMs);
    occupancy.transmitShare = shareOf(start.transmitMs, end.transmitMs, measuredMs);
    return occupancy;
}
