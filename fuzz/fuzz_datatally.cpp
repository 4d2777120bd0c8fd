// What the UDP bandwidth client counts of the datagrams reaching its port:
// the input is a run of datagrams, each one length byte and that many
// bytes. Whatever they hold, the counts stay a stream's counts.
#include "bandwidth/SequenceTally.h"
#include "wire/DataDatagram.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SequenceTally tally;
    qint64 counted = 0;
    size_t at = 0;
    while (at < size) {
        const size_t length = qMin<size_t>(data[at], size - at - 1);
        const char *datagram = reinterpret_cast<const char *>(data + at + 1);
        qint32 sequence = 0;
        if (DataDatagram::read(datagram, qint64(length), &sequence)) {
            if (length < size_t(DataDatagram::headerSize) || datagram[0] != DataDatagram::marker)
                std::abort();
            if (tally.add(sequence)) {
                ++counted;
                if (sequence < 0)
                    std::abort();
            }
        }
        at += 1 + length;
    }
    if (tally.received() != counted || tally.received() > tally.expected() || tally.lost() < 0
        || tally.outOfOrder() > tally.received())
        std::abort();
    return 0;
}
