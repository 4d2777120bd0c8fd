// The greeting check both TCP clients (the port probe and the UDP bandwidth
// client) make on the first read from a peer.
#include "wire/ServiceProtocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray read = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    // A greeting is never recognised in fewer bytes than it has.
    if (ServiceProtocol::holdsGreeting(read) && read.size() < ServiceProtocol::greeting.size())
        std::abort();
    return 0;
}
