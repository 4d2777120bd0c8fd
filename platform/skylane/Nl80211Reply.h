#ifndef NL80211REPLY_H
#define NL80211REPLY_H

#include "Skylane.h"

struct nl_msg;
struct WifiFacts;
struct NeighbourNetwork;
struct ChannelSurvey;

// Reads one nl80211 interface description (a reply to
// NL80211_CMD_GET_INTERFACE). When it describes a station interface that is
// connected to a network, copies the SSID into `ssid` (room for maxSsidBytes,
// not zero-terminated), sets `*length` and returns 0. Otherwise returns a
// negative value and leaves both untouched; an SSID attribute longer than
// maxSsidBytes is malformed and counts as none.
int ssidOfConnectedStation(struct nl_msg *reply, char *ssid, int *length);

// Reads one interface description into `facts` when it is a station
// interface connected to a network (it names an SSID): connected, interface,
// index, SSID, frequency and channel width. Returns whether it was one.
bool readInterfaceReply(struct nl_msg *reply, WifiFacts *facts);

// Reads one station description (a reply to NL80211_CMD_GET_STATION on a
// station interface, where the station is its access point) into `facts`:
// BSSID, signal, rates, connected time and transmit counters. Only the first
// station counts. Returns whether it was read.
bool readStationReply(struct nl_msg *reply, WifiFacts *facts);

// Reads one network of a scan dump (a reply to NL80211_CMD_GET_SCAN) into
// `network`: BSSID, frequency, signal, age, whether this machine is
// associated with it, and what its information elements tell. Returns
// false, leaving `network` as it was, when the reply names no BSS with a
// BSSID and a frequency.
bool readScanReply(struct nl_msg *reply, NeighbourNetwork *network);

// Reads one channel of a survey dump (a reply to NL80211_CMD_GET_SURVEY)
// into `survey` when it is the channel in use: the one the driver flags
// so, or else the one on `frequencyMHz` (0: only a flagged one). A
// flagged channel replaces one taken by its frequency, never the other
// way round. Returns whether it took the reply.
bool readSurveyReply(struct nl_msg *reply, int frequencyMHz, ChannelSurvey *survey);

#endif
