// The greeting check both TCP clients (the port probe and the UDP bandwidth
// client) make on what a peer sends first, whole or in pieces.
#include "wire/ServiceProtocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray read = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    // A greeting is never recognised in fewer bytes than it has.
    if (ServiceProtocol::holdsGreeting(read) && read.size() < ServiceProtocol::greeting.size())
        std::abort();

    // Read in pieces, the first byte giving their size. A read is greeted
    // exactly when it holds the greeting; it stays undecided only while it
    // is short and has no 0x00; the start of a greeting is never refused.
    if (size == 0)
        return 0;
    using Read = ServiceProtocol::GreetingRead;
    const qsizetype piece = 1 + data[0] % 16;
    const qsizetype all = read.size();
    for (qsizetype end = qMin(piece, all);; end = qMin(all, end + piece)) {
        const QByteArray soFar = read.left(end);
        const Read now = ServiceProtocol::readGreeting(soFar);
        if ((now == Read::Greeted) != ServiceProtocol::holdsGreeting(soFar))
            std::abort();
        if (now == Read::Incomplete && (soFar.size() >= ServiceProtocol::maxGreetingRead || soFar.contains('\0')))
            std::abort();
        if (now == Read::NotGreeted && ServiceProtocol::greeting.startsWith(soFar))
            std::abort();
        if (end == all)
            break;
    }
    return 0;
}
