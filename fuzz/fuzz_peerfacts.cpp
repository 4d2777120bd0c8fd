// What a peer answers when asked for its facts: the answer frame read from
// the stream, then its payload read into facts and written into the report.
#include "report/WifiSummary.h"
#include "wire/PeerFacts.h"
#include "wire/ServiceProtocol.h"

#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray read(reinterpret_cast<const char *>(data), int(size));
    QByteArray payload;
    if (ServiceProtocol::readAnswer(read, ServiceProtocol::requestPeerFacts, &payload)
        == ServiceProtocol::AnswerRead::Complete) {
        if (payload.size() > ServiceProtocol::maxAnswerPayload)
            std::abort();
    }
    // The payload alone, as if it had come framed.
    const PeerFacts facts = PeerFacts::decode(read);
    // The peer's text goes into the report's lines: one line each.
    for (const QString &line : WifiSummary::peerLines(facts)) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            std::abort();
    }
    if (facts.wifi.ssid.size() > 32 || facts.wifi.interface.size() > 15)
        std::abort();
    (void)QJsonDocument(WifiSummary::peerJson(facts).toObject()).toJson();
    return 0;
}
