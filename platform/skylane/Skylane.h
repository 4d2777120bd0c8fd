#ifndef SKYLANE_H
#define SKYLANE_H

// Writes the SSID of the connected Wi-Fi network into `ssid` (room for 32
// bytes, not zero-terminated) and its length into `*length`. Returns a
// negative value when no connected Wi-Fi network can be determined.
int getCurConnectedWifi(char *ssid, int *length, int *other);

#endif
