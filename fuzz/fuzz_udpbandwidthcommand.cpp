// The UDP bandwidth server's command connection: a run of reads, each one
// split into commands as the server splits it, the reports steering the
// sending rate.
#include "bandwidth/UdpBandwidthServer.h"
#include "common/PeerText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    int rate = RateControl::initialRate;
    while (input.remaining_bytes() > 0) {
        const std::string chunk = input.ConsumeRandomLengthString(4096);
        const QByteArray read(chunk.data(), int(chunk.size()));
        for (const UdpBandwidthServer::Command &command : UdpBandwidthServer::commandsIn(read)) {
            switch (command.kind) {
            case UdpBandwidthServer::CommandKind::Report:
                rate = RateControl::rateChange(rate, command.request.argument).rate;
                if (rate < RateControl::minimumRate)
                    std::abort();
                break;
            case UdpBandwidthServer::CommandKind::Stop:
                return 0;
            case UdpBandwidthServer::CommandKind::Unknown:
                (void)PeerText::clean(QString::fromLatin1(command.request.word));
                break;
            case UdpBandwidthServer::CommandKind::Unparsable:
                break;
            }
        }
    }
    return 0;
}
