// The UDP bandwidth server's command connection: a run of reads, each one
// parsed as the server parses it, the reports steering the sending rate.
#include "bandwidth/UdpBandwidthServer.h"
#include "wire/ServiceProtocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    int rate = RateControl::initialRate;
    while (input.remaining_bytes() > 0) {
        const std::string chunk = input.ConsumeRandomLengthString(4096);
        const QByteArray read(chunk.data(), int(chunk.size()));
        ServiceProtocol::Request command;
        switch (UdpBandwidthServer::commandKind(read, &command)) {
        case UdpBandwidthServer::CommandKind::Report:
            rate = RateControl::rateChange(rate, command.argument).rate;
            if (rate < RateControl::minimumRate)
                std::abort();
            break;
        case UdpBandwidthServer::CommandKind::Stop:
            return 0;
        case UdpBandwidthServer::CommandKind::Unknown:
            (void)ServiceProtocol::printable(command.word);
            break;
        case UdpBandwidthServer::CommandKind::Unparsable:
            break;
        }
    }
    return 0;
}
