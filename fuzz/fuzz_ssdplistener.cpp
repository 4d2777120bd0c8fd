// The SSDP listener's reading of a datagram on the group: a search for our
// device type, an announcement of it, or neither; and a control point's
// search, with the targets it asks about.
#include "upnp/SsdpDevice.h"
#include "upnp/SsdpListenerThread.h"
#include "upnp/SsdpProtocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The listener reads at most this much of a datagram.
    if (size > size_t(SsdpListenerThread::maxDatagramSize))
        return 0;
    const QByteArray datagram = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const SsdpListenerThread::DatagramKind kind = SsdpListenerThread::datagramKind(datagram);
    // Only a datagram naming our device type before any zero byte counts.
    if (kind != SsdpListenerThread::DatagramKind::Other
        && !SsdpProtocol::searchableText(datagram).contains(SsdpProtocol::deviceTypeName))
        std::abort();

    // A target is one header's value, and only our own targets are answered.
    const QByteArray target = SsdpListenerThread::standardSearchTarget(datagram);
    if (target.contains('\r') || target.contains('\n'))
        std::abort();
    SsdpDevice device;
    device.uuid = "uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5";
    const QList<QByteArray> ours{SsdpProtocol::rootDeviceTarget, device.uuid, SsdpProtocol::deviceTypeUrn};
    for (const QByteArray &answered : SsdpProtocol::matchingTargets(device, target)) {
        if (!ours.contains(answered))
            std::abort();
    }
    return 0;
}
