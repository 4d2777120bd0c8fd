// The metrics endpoint's reading of a request head: the request line, the
// query's fields, the headers, the wait from the scrape timeout header,
// and a target's networks as --metrics-allow reads them.
#include "exporter/HttpRequest.h"
#include "exporter/MetricsEndpoint.h"
#include "exporter/MetricsHttpServer.h"
#include "exporter/TargetNetworks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The server reads at most this much of a head.
    if (size > size_t(MetricsHttpServer::maxRequestBytes))
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const HttpRequest request = HttpRequest::parse(bytes);
    if (!request.valid)
        return 0;
    if (request.method.isEmpty() || !request.path.startsWith('/') || request.path.contains(' '))
        std::abort();
    for (const auto &header : request.headers) {
        if (header.first.isEmpty() || header.first != header.first.toLower() || header.first.contains(':'))
            std::abort();
    }
    const int waitMs = MetricsEndpoint::waitMs(request.header("x-prometheus-scrape-timeout-seconds"));
    if (waitMs < 0 || waitMs > MetricsEndpoint::maxWaitSeconds * 1000)
        std::abort();
    for (const QString &target : request.queryValues(QStringLiteral("target"))) {
        const std::optional<TargetNetworks> networks = TargetNetworks::parse(target);
        if (networks) {
            for (const TargetNetworks::Network &network : networks->networks()) {
                if (network.second < 0 || network.second > 32)
                    std::abort();
            }
        }
    }
    return 0;
}
