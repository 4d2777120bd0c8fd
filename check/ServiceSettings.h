#ifndef SERVICESETTINGS_H
#define SERVICESETTINGS_H

#include "bandwidth/UdpCheckingEnd.h"

// What the command line chose for an instance's services: how long each
// direction of this machine's bandwidth checks measures, and whether peers
// are offered the tests an older version lacks (the upload test and this
// machine's facts), so that a newer version can be tried against an older.
struct ServiceSettings
{
    static constexpr int shortestSeconds = 2;

    int measurementSeconds = UdpCheckingEnd::fullSeconds;
    bool offersNewerTests = true;
};

#endif
