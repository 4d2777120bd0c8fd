// The description server's reading of a request head, and --discover's
// reading of a fetched description.
#include "upnp/DescriptionServer.h"
#include "upnp/DeviceDescription.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The server reads at most this much of a request.
    if (size > size_t(DescriptionServer::maxRequestBytes))
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QByteArray document = "<root/>";
    const QByteArray answer = DescriptionServer::answer(bytes, document);
    if (!answer.startsWith("HTTP/1.1 "))
        std::abort();
    // The document goes only to a GET of its path.
    if (answer.startsWith("HTTP/1.1 200 ") && !bytes.startsWith("GET /description.xml HTTP/1."))
        std::abort();
    DeviceDescription::hostName(bytes);
    return 0;
}
