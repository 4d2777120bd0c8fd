#include "Nl80211Reply.h"

#include "ChannelSurvey.h"
#include "NeighbourNetwork.h"
#include "WifiFacts.h"

#include <linux/nl80211.h>
#include <netlink/genl/genl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

int ssidOfConnectedStation(struct nl_msg *reply, char *ssid, int *length)
{
    struct nlattr *attrs[NL80211_ATTR_MAX + 1];
    if (genlmsg_parse(nlmsg_hdr(reply), 0, attrs, NL80211_ATTR_MAX, nullptr) < 0)
        return -1;

    const struct nlattr *type = attrs[NL80211_ATTR_IFTYPE];
    if (!type || nla_len(type) < int(sizeof(std::uint32_t)) || nla_get_u32(type) != NL80211_IFTYPE_STATION)
        return -1;

    // The kernel names the SSID of a station only while it is connected.
    const struct nlattr *name = attrs[NL80211_ATTR_SSID];
    if (!name || nla_len(name) > maxSsidBytes)
        return -1;

    const int bytes = nla_len(name);
    std::memcpy(ssid, nla_data(name), bytes);
    *length = bytes;
    return 0;
}

namespace {

// Above every band a radio has; a larger frequency is no channel.
const std::uint32_t maxFrequencyMHz = 100000;

bool holds(const struct nlattr *attr, int bytes)
{
    return attr && nla_len(attr) >= bytes;
}

std::optional<std::uint32_t> u32Of(const struct nlattr *attr)
{
    return holds(attr, 4) ? std::optional<std::uint32_t>(nla_get_u32(attr)) : std::nullopt;
}

std::optional<int> u8Of(const struct nlattr *attr)
{
    return holds(attr, 1) ? std::optional<int>(nla_get_u8(attr)) : std::nullopt;
}

std::optional<std::uint64_t> u64Of(const struct nlattr *attr)
{
    return holds(attr, 8) ? std::optional<std::uint64_t>(nla_get_u64(attr)) : std::nullopt;
}

std::string macText(const struct nlattr *attr)
{
    const auto *mac = static_cast<const unsigned char *>(nla_data(attr));
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// Signal strengths travel as one byte holding a signed dBm value.
std::optional<int> dbmOf(const struct nlattr *attr)
{
    return holds(attr, 1) ? std::optional<int>(static_cast<std::int8_t>(nla_get_u8(attr))) : std::nullopt;
}

std::optional<int> widthInMHz(std::uint32_t width)
{
    switch (width) {
    case NL80211_CHAN_WIDTH_20_NOHT:
    case NL80211_CHAN_WIDTH_20:
        return 20;
    case NL80211_CHAN_WIDTH_40:
        return 40;
    case NL80211_CHAN_WIDTH_80:
        return 80;
    case NL80211_CHAN_WIDTH_80P80:
    case NL80211_CHAN_WIDTH_160:
        return 160;
    case NL80211_CHAN_WIDTH_320:
        return 320;
    case NL80211_CHAN_WIDTH_5:
        return 5;
    case NL80211_CHAN_WIDTH_10:
        return 10;
    default:
        return std::nullopt;
    }
}

WifiRate rateOf(struct nlattr *nested)
{
    WifiRate rate;
    struct nlattr *info[NL80211_RATE_INFO_MAX + 1];
    if (!nested || nla_parse_nested(info, NL80211_RATE_INFO_MAX, nested, nullptr) < 0)
        return rate;
    // Units of 100 kbit/s; the 32-bit attribute replaces the 16-bit one
    // above 6.5 Gbit/s.
    if (const auto wide = u32Of(info[NL80211_RATE_INFO_BITRATE32]))
        rate.mbitPerSec = *wide / 10.0;
    else if (holds(info[NL80211_RATE_INFO_BITRATE], 2))
        rate.mbitPerSec = nla_get_u16(info[NL80211_RATE_INFO_BITRATE]) / 10.0;

    struct Standard {
        const char *name;
        int mcs;
        int streams;
    };
    const Standard standards[] = {
        {"EHT", NL80211_RATE_INFO_EHT_MCS, NL80211_RATE_INFO_EHT_NSS},
        {"HE", NL80211_RATE_INFO_HE_MCS, NL80211_RATE_INFO_HE_NSS},
        {"VHT", NL80211_RATE_INFO_VHT_MCS, NL80211_RATE_INFO_VHT_NSS},
    };
    for (const Standard &standard : standards) {
        if (const auto mcs = u8Of(info[standard.mcs])) {
            rate.standard = standard.name;
            rate.mcs = mcs;
            rate.streams = u8Of(info[standard.streams]);
            return rate;
        }
    }
    // HT numbers its MCS across streams: 8 per spatial stream.
    if (const auto mcs = u8Of(info[NL80211_RATE_INFO_MCS])) {
        rate.standard = "HT";
        rate.mcs = *mcs % 8;
        rate.streams = *mcs / 8 + 1;
    }
    return rate;
}

} // namespace

bool readInterfaceReply(struct nl_msg *reply, WifiFacts *facts)
{
    struct nlattr *attrs[NL80211_ATTR_MAX + 1];
    if (genlmsg_parse(nlmsg_hdr(reply), 0, attrs, NL80211_ATTR_MAX, nullptr) < 0)
        return false;
    const auto type = u32Of(attrs[NL80211_ATTR_IFTYPE]);
    const struct nlattr *ssid = attrs[NL80211_ATTR_SSID];
    // The kernel names the SSID of a station only while it is connected.
    if (!type || *type != NL80211_IFTYPE_STATION || !ssid || nla_len(ssid) > maxSsidBytes)
        return false;

    facts->connected = true;
    facts->ssid.assign(static_cast<const char *>(nla_data(ssid)), std::size_t(nla_len(ssid)));
    if (const struct nlattr *name = attrs[NL80211_ATTR_IFNAME]) {
        const auto *text = static_cast<const char *>(nla_data(name));
        facts->interface.assign(text, strnlen(text, std::size_t(nla_len(name))));
    }
    facts->interfaceIndex = u32Of(attrs[NL80211_ATTR_IFINDEX]).value_or(0);
    if (const auto frequency = u32Of(attrs[NL80211_ATTR_WIPHY_FREQ]))
        facts->frequencyMHz = int(*frequency);
    if (const auto width = u32Of(attrs[NL80211_ATTR_CHANNEL_WIDTH]))
        facts->channelWidthMHz = widthInMHz(*width);
    if (const auto centre = u32Of(attrs[NL80211_ATTR_CENTER_FREQ1]))
        facts->centreFrequencyMHz = int(*centre);
    return true;
}

bool readStationReply(struct nl_msg *reply, WifiFacts *facts)
{
    if (!facts->bssid.empty())
        return false;
    struct nlattr *attrs[NL80211_ATTR_MAX + 1];
    if (genlmsg_parse(nlmsg_hdr(reply), 0, attrs, NL80211_ATTR_MAX, nullptr) < 0)
        return false;
    struct nlattr *station[NL80211_STA_INFO_MAX + 1];
    if (!holds(attrs[NL80211_ATTR_MAC], 6) || !attrs[NL80211_ATTR_STA_INFO]
        || nla_parse_nested(station, NL80211_STA_INFO_MAX, attrs[NL80211_ATTR_STA_INFO], nullptr) < 0)
        return false;

    facts->bssid = macText(attrs[NL80211_ATTR_MAC]);
    facts->signalDbm = dbmOf(station[NL80211_STA_INFO_SIGNAL]);
    facts->signalAverageDbm = dbmOf(station[NL80211_STA_INFO_SIGNAL_AVG]);
    facts->transmit = rateOf(station[NL80211_STA_INFO_TX_BITRATE]);
    facts->receive = rateOf(station[NL80211_STA_INFO_RX_BITRATE]);
    facts->connectedSeconds = u32Of(station[NL80211_STA_INFO_CONNECTED_TIME]);
    facts->transmitRetries = u32Of(station[NL80211_STA_INFO_TX_RETRIES]);
    facts->transmitFailed = u32Of(station[NL80211_STA_INFO_TX_FAILED]);
    return true;
}

bool readScanReply(struct nl_msg *reply, NeighbourNetwork *network)
{
    struct nlattr *attrs[NL80211_ATTR_MAX + 1];
    if (genlmsg_parse(nlmsg_hdr(reply), 0, attrs, NL80211_ATTR_MAX, nullptr) < 0 || !attrs[NL80211_ATTR_BSS])
        return false;
    struct nlattr *bss[NL80211_BSS_MAX + 1];
    if (nla_parse_nested(bss, NL80211_BSS_MAX, attrs[NL80211_ATTR_BSS], nullptr) < 0)
        return false;
    const auto frequency = u32Of(bss[NL80211_BSS_FREQUENCY]);
    if (!holds(bss[NL80211_BSS_BSSID], 6) || !frequency || *frequency == 0 || *frequency > maxFrequencyMHz)
        return false;

    NeighbourNetwork read;
    read.bssid = macText(bss[NL80211_BSS_BSSID]);
    read.frequencyMHz = int(*frequency);
    if (const auto mbm = u32Of(bss[NL80211_BSS_SIGNAL_MBM]))
        read.signalMbm = static_cast<std::int32_t>(*mbm);
    read.seenMsAgo = u32Of(bss[NL80211_BSS_SEEN_MS_AGO]);
    read.associated = u32Of(bss[NL80211_BSS_STATUS]) == std::optional<std::uint32_t>(NL80211_BSS_STATUS_ASSOCIATED);

    // The latest frame's elements (a probe response's may name a network
    // its beacons hide), else the beacon's.
    const struct nlattr *ies = bss[NL80211_BSS_INFORMATION_ELEMENTS] ? bss[NL80211_BSS_INFORMATION_ELEMENTS]
                                                                      : bss[NL80211_BSS_BEACON_IES];
    if (ies) {
        const BssElements elements = BssElements::read(static_cast<const unsigned char *>(nla_data(ies)),
                                                       std::size_t(nla_len(ies)), read.frequencyMHz);
        read.ssid = elements.ssid;
        read.widthMHz = elements.widthMHz;
        read.centreMHz = elements.centreMHz;
        read.load = elements.load;
    }
    *network = read;
    return true;
}

bool readSurveyReply(struct nl_msg *reply, int frequencyMHz, ChannelSurvey *survey)
{
    if (survey->state == ChannelSurvey::State::Read && survey->inUse)
        return false;
    struct nlattr *attrs[NL80211_ATTR_MAX + 1];
    if (genlmsg_parse(nlmsg_hdr(reply), 0, attrs, NL80211_ATTR_MAX, nullptr) < 0 || !attrs[NL80211_ATTR_SURVEY_INFO])
        return false;
    struct nlattr *info[NL80211_SURVEY_INFO_MAX + 1];
    if (nla_parse_nested(info, NL80211_SURVEY_INFO_MAX, attrs[NL80211_ATTR_SURVEY_INFO], nullptr) < 0)
        return false;
    const auto frequency = u32Of(info[NL80211_SURVEY_INFO_FREQUENCY]);
    const bool inUse = info[NL80211_SURVEY_INFO_IN_USE] != nullptr;
    if (!frequency || *frequency == 0 || *frequency > maxFrequencyMHz)
        return false;
    if (!inUse && (frequencyMHz == 0 || int(*frequency) != frequencyMHz || survey->state == ChannelSurvey::State::Read))
        return false;

    ChannelSurvey read;
    read.state = ChannelSurvey::State::Read;
    read.frequencyMHz = int(*frequency);
    read.inUse = inUse;
    read.noiseDbm = dbmOf(info[NL80211_SURVEY_INFO_NOISE]);
    read.activeMs = u64Of(info[NL80211_SURVEY_INFO_TIME]);
    read.busyMs = u64Of(info[NL80211_SURVEY_INFO_TIME_BUSY]);
    read.receiveMs = u64Of(info[NL80211_SURVEY_INFO_TIME_RX]);
    read.transmitMs = u64Of(info[NL80211_SURVEY_INFO_TIME_TX]);
    *survey = read;
    return true;
}
