#include "ChannelOccupancy.h"

namespace {

// A counter's share of the time measured; none when the driver does not
// count it, when it went backwards, or when it grew more than the time
// itself.
std::optional<double> shareOf(const std::optional<std::uint64_t> &start, const std::optional<std::uint64_t> &end,
                              std::uint64_t measuredMs)
{
    if (!start || !end || *end < *start || *end - *start > measuredMs)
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

    occupancy.state = State::Measured;
    occupancy.measuredMs = *end.activeMs - *start.activeMs;
    occupancy.busyShare = shareOf(start.busyMs, end.busyMs, occupancy.measuredMs);
    occupancy.receiveShare = shareOf(start.receiveMs, end.receiveMs, occupancy.measuredMs);
    occupancy.transmitShare = shareOf(start.transmitMs, end.transmitMs, occupancy.measuredMs);
    return occupancy;
}
