#ifndef NL80211REPLY_H
#define NL80211REPLY_H

#include "Skylane.h"

struct nl_msg;

// Reads one nl80211 interface description (a reply to
// NL80211_CMD_GET_INTERFACE). When it describes a station interface that is
// connected to a network, copies the SSID into `ssid` (room for maxSsidBytes,
// not zero-terminated), sets `*length` and returns 0. Otherwise returns a
// negative value and leaves both untouched; an SSID attribute longer than
// maxSsidBytes is malformed and counts as none.
int ssidOfConnectedStation(struct nl_msg *reply, char *ssid, int *length);

#endif
