// The SSDP listener's reading of a datagram on the group: a search for our
// device type, an announcement of it, or neither.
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
    return 0;
}
