// The echo's reading of a datagram and the prober's reading of an answer:
// what reads as a probe or an answer is exactly its encoding, and the echo
// never sends back more than it received (but for the three bytes of the
// plain answer), so that it amplifies nothing.
#include "reach/UdpServers.h"
#include "wire/EchoProbe.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    EchoProbe::Probe probe;
    if (EchoProbe::readProbe(datagram, &probe) && EchoProbe::encodeProbe(probe) != datagram)
        std::abort();
    if (EchoProbe::readAnswer(datagram, &probe) && EchoProbe::encodeAnswer(probe) != datagram)
        std::abort();
    const QByteArray echoed = UdpServers::answerTo(datagram);
    if (echoed.size() > qMax(datagram.size(), UdpServers::echoDatagram.size()))
        std::abort();
    return 0;
}
