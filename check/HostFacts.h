#ifndef HOSTFACTS_H
#define HOSTFACTS_H

#include "WifiFacts.h"

#include <QString>
#include <QStringList>

// What a report tells of the machine that ran the check, read from the
// system when the check ends and handed to the report as plain values.
struct HostFacts
{
    QStringList localAddresses;
    QString ssid;
    // The radio's facts when the check began and when it ended.
    WifiFacts wifiAtStart;
    WifiFacts wifiAtEnd;

    // This machine's IPv4 addresses, Wi-Fi network and radio, as they are
    // now (wifiAtStart is the caller's to fill in).
    static HostFacts ofThisMachine();
};

#endif
