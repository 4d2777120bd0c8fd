#ifndef AIRTEXT_H
#define AIRTEXT_H

#include "WifiSummary.h"

#include "NeighbourNetwork.h"
#include "WifiAir.h"
#include "wire/PeerFacts.h"

#include <QString>
#include <QStringList>

// The air around a link as a report tells it: how busy its channel was
// before the measurement, the networks around summed up against it, and
// the nearest of them, in the text report's lines; a few words for the
// window; and the names and figures the diagnosis speaks of. Network
// names are shown made safe, whoever sent them.
class AirText
{
public:
    // The report's lines on this machine's air, or on the peer's. A
    // machine that is not connected over Wi-Fi has none: its link's line
    // says so.
    static QStringList lines(const WifiAir &air, WifiSummary::Side side = WifiSummary::Side::ThisMachine);
    // The report's lines on the air the peer told, or that it told none.
    static QStringList peerLines(const PeerFacts &peer);
    // One network in the list of the nearest: its name, BSSID, where and
    // how loud, and its load.
    static QString networkLine(const NeighbourNetwork &network);

    // What the air shows in a few words ("channel 6 busy 62 %, 2 networks
    // overlapping, channel 1 quieter"); empty without a connected radio.
    static QString glance(const WifiAir &air);

    // "\"home\"", or "a hidden network".
    static QString networkName(const NeighbourNetwork &network);
    // "2.4 GHz channel 6".
    static QString where(const NeighbourNetwork &network);
    // What its beacon says of its load, "12 stations, 50 % load"; empty
    // when it says nothing.
    static QString load(const NeighbourNetwork &network);
    // The link's channel number; 0 when unknown.
    static int channel(const WifiAir &air);
    // The busy share in whole per cent; -1 when not measured.
    static int busyPercent(const WifiAir &air);
    // Who shares a busy channel, as a finding says it: "shared with 2 other
    // networks on it and 2 overlapping it (the loudest, "cafe", at
    // -60 dBm)".
    static QString sharing(const WifiAir &air);
};

#endif
