#ifndef SKYLANE_H
#define SKYLANE_H

// Longest SSID 802.11 allows, in bytes.
const int maxSsidBytes = 32;

// Writes the SSID of the connected Wi-Fi network into `ssid` (room for
// maxSsidBytes, not zero-terminated) and its length into `*length`. Returns a
// negative value when no connected Wi-Fi network can be determined.
int getCurConnectedWifi(char *ssid, int *length, int *other);

#endif
