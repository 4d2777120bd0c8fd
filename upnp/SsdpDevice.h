#ifndef SSDPDEVICE_H
#define SSDPDEVICE_H

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// Who this instance is to a standard UPnP control point: the values of the
// headers that go after the lines instances recognise each other by, and
// of the device description. A default-constructed device has none of
// them: its messages carry only those first lines, as older instances
// send them.
struct SsdpDevice
{
    QByteArray uuid;          // "uuid:" + a stable per-machine UUID
    QByteArray server;        // SERVER header value
    QByteArray version;       // the program's version
    QString hostName;
    quint16 descriptionPort = 0; // 0: no description served
    qint64 bootId = 0;
    int configId = 1;

    bool isStandard() const { return !uuid.isEmpty(); }

    // This machine as it runs now: uuid from its machine id, SERVER from
    // its kernel, boot id from the clock (it grows at each start).
    static SsdpDevice thisMachine(const QByteArray &version, quint16 descriptionPort);

    // "uuid:" + a name-based UUID of `machineId` in the program's own
    // namespace: stable for a machine, and the machine id cannot be read
    // back from it.
    static QByteArray uuidFor(const QByteArray &machineId);
    static QByteArray serverFor(const QString &kernelType, const QString &kernelVersion, const QByteArray &version);

    // The description's URL as reached through `local`, this machine's
    // address on the asker's link; the loopback URL of old when no
    // description is served or no address is known.
    QByteArray locationFor(const QHostAddress &local) const;

    static constexpr quint16 defaultDescriptionPort = 8559;
    static const QByteArray descriptionPath;
};

#endif
