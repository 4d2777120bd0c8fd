#include "SsdpDevice.h"

#include "upnp/SsdpProtocol.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QUuid>

namespace {
// The program's own namespace for name-based UUIDs, so that the same
// machine id gives other programs' UUIDs nothing in common with ours.
const QUuid uuidNamespace(QStringLiteral("{6b1f2c1e-5d0a-4c7e-9a43-d0e5e1d1a9b2}"));
const char productName[] = "DorselDiagnosisTool";

QByteArray readMachineId()
{
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.readAll().trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    // Still stable across starts, though not across renames.
    return QSysInfo::machineHostName().toUtf8();
}
}

const QByteArray SsdpDevice::descriptionPath = QByteArrayLiteral("/description.xml");

SsdpDevice SsdpDevice::thisMachine(const QByteArray &version, quint16 descriptionPort)
{
    SsdpDevice device;
    device.uuid = uuidFor(readMachineId());
    device.server = serverFor(QSysInfo::kernelType(), QSysInfo::kernelVersion(), version);
    device.version = version;
    device.hostName = QSysInfo::machineHostName();
    device.descriptionPort = descriptionPort;
    // Seconds since the epoch fit the 31 bits a boot id may have until 2038.
    device.bootId = QDateTime::currentSecsSinceEpoch() & 0x7fffffff;
    return device;
}

QByteArray SsdpDevice::uuidFor(const QByteArray &machineId)
{
    return "uuid:" + QUuid::createUuidV5(uuidNamespace, machineId).toByteArray(QUuid::WithoutBraces);
}

QByteArray SsdpDevice::serverFor(const QString &kernelType, const QString &kernelVersion, const QByteArray &version)
{
    QString system = kernelType;
    if (!system.isEmpty())
        system[0] = system.at(0).toUpper();
    return system.toLatin1() + '/' + kernelVersion.toLatin1() + " UPnP/1.1 " + productName + '/' + version;
}

QByteArray SsdpDevice::locationFor(const QHostAddress &local) const
{
    if (descriptionPort == 0 || local.isNull() || local.protocol() != QAbstractSocket::IPv4Protocol)
        return SsdpProtocol::locationUrl;
    return "http://" + local.toString().toLatin1() + ':' + QByteArray::number(descriptionPort) + descriptionPath;
}
