// The reading of a fetched description: the HTTP answer as it comes, then
// the host name a person sees. A body is never longer than the bound, and
// the name is one line within its cap, whatever the instance sent.
#include "common/PeerText.h"
#include "upnp/DescriptionFetcher.h"
#include "upnp/FoundInstances.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray soFar(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool ended : {false, true}) {
        QByteArray body;
        const DescriptionFetcher::Read read = DescriptionFetcher::readAnswer(soFar, ended, &body);
        if (read != DescriptionFetcher::Read::Complete)
            continue;
        if (body.size() > DescriptionFetcher::maxBytes || !soFar.startsWith("HTTP/1."))
            std::abort();
        const QString name = FoundInstances::hostNameOf(body);
        if (PeerText::length(name) > FoundInstances::maxNameChars)
            std::abort();
        for (const QChar c : name) {
            if (!c.isSurrogate() && PeerText::isForbidden(c.unicode()))
                std::abort();
        }
    }
    return 0;
}
