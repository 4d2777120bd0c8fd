#ifndef DEVICEDESCRIPTION_H
#define DEVICEDESCRIPTION_H

#include <QByteArray>
#include <QString>

struct SsdpDevice;

// The device description a UPnP control point fetches from an answer's
// LOCATION: a root device of our device type, named after the host.
class DeviceDescription
{
public:
    static QByteArray document(const SsdpDevice &device);
    // The host name in a description of ours; null for anything else.
    static QString hostName(const QByteArray &document);

    static const QByteArray manufacturer;
    static const QByteArray modelName;
    // The friendly name is this followed by the host name.
    static const QString friendlyNamePrefix;
};

#endif
