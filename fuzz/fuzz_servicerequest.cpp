// The TCP test service's reading of one client read: the request framing
// and the choice of what it asks for, with the values each choice uses.
#include "bandwidth/BandwidthSender.h"
#include "common/PeerText.h"
#include "wire/ServiceProtocol.h"
#include "service/TcpServers.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray read(reinterpret_cast<const char *>(data), int(size));
    ServiceProtocol::Request request;
    switch (TcpServers::requestKind(read, &request)) {
    case TcpServers::RequestKind::TcpBandwidthTest: {
        const qint32 served = BandwidthSender::servedRequestSize(request.argument);
        if (served < 0 || served > BandwidthSender::maxRequestSize)
            std::abort();
        break;
    }
    case TcpServers::RequestKind::UdpBandwidthTest:
        // The port the UDP bandwidth server is handed.
        (void)quint16(request.argument);
        break;
    case TcpServers::RequestKind::UdpUploadTest:
        // Handed to the upload receiver; the argument is not read.
        break;
    case TcpServers::RequestKind::PeerFacts:
        // Answered with this machine's facts; nothing of the read is used.
        break;
    case TcpServers::RequestKind::Unknown: {
        // The unknown word is logged; it must come out on one line.
        const QString logged = PeerText::clean(QString::fromLatin1(request.word));
        if (logged.contains(QLatin1Char('\n')) || logged.contains(QLatin1Char('\r')))
            std::abort();
        break;
    }
    case TcpServers::RequestKind::NoRequest:
        if (read.contains('\0'))
            std::abort();
        break;
    }
    return 0;
}
