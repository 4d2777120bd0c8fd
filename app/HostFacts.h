#ifndef HOSTFACTS_H
#define HOSTFACTS_H

#include <QString>
#include <QStringList>

// What a report tells of the machine that ran the check, read from the
// system when the check ends and handed to the report as plain values.
struct HostFacts
{
    QStringList localAddresses;
    QString ssid;

    // This machine's IPv4 addresses and Wi-Fi network, as they are now.
    static HostFacts ofThisMachine();
};

#endif
