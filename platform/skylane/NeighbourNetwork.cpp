#include "NeighbourNetwork.h"

#include <algorithm>
#include <cmath>

bool NeighbourNetwork::hidden() const
{
    return std::all_of(ssid.begin(), ssid.end(), [](char c) { return c == '\0'; });
}

WifiChannel::Band NeighbourNetwork::band() const
{
    return WifiChannel::bandOf(frequencyMHz);
}

int NeighbourNetwork::channel() const
{
    return WifiChannel::number(frequencyMHz);
}

ChannelSpan NeighbourNetwork::span() const
{
    return ChannelSpan::of(frequencyMHz, widthMHz, centreMHz);
}

std::optional<int> NeighbourNetwork::signalDbm() const
{
    if (!signalMbm)
        return std::nullopt;
    return int(std::lround(*signalMbm / 100.0));
}
