#ifndef NL80211REPLY_H
#define NL80211REPLY_H

#include "Skylane.h"

struct nl_msg;
struct WifiFacts;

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

#endif
