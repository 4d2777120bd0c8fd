// M-SEARCH discovery's reading of a unicast answer.
#include "upnp/MSearchSender.h"
#include "upnp/SsdpProtocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    if (MSearchSender::isMatchingAnswer(datagram)
        && !SsdpProtocol::searchableText(datagram).contains(SsdpProtocol::deviceTypeName))
        std::abort();
    return 0;
}
