#ifndef WIFIAIRJSON_H
#define WIFIAIRJSON_H

#include "WifiAir.h"

#include <QJsonObject>

// The air around a link as a JSON object, the same in this machine's
// report and in what a peer tells of itself. Network names are written as
// SsidText shows them, shares to the thousandth. Reading takes what a
// peer sent: each field is kept only when it has the right type and a
// value the air can have, a network without a readable BSSID, frequency
// or name is left out, and no more than WifiAir::maxNearest nearest
// networks are read.
class WifiAirJson
{
public:
    static QJsonObject write(const WifiAir &air);
    static WifiAir read(const QJsonObject &object);

    // The most a written air takes as compact JSON text, whatever the
    // networks around are called.
    static constexpr int maxCompactBytes = 6144;
};

#endif
