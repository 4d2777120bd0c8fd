// What a peer answers when asked for its facts: the answer frame read from
// the stream, then its payload read into facts and the air around its
// link, and written into the report and its diagnosis.
#include "report/AirText.h"
#include "report/CheckReport.h"
#include "report/Diagnosis.h"
#include "report/WifiSummary.h"
#include "wire/PeerFacts.h"
#include "wire/ServiceProtocol.h"

#include <SsidText.h>

#include <QJsonDocument>

#include <cstdlib>

namespace {
// Each of the peer's lines stays one line.
void oneLineEach(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))
            || line.contains(QChar(QChar::LineSeparator)) || line.contains(QChar(QChar::ParagraphSeparator)))
            std::abort();
    }
}
}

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
    oneLineEach(WifiSummary::peerLines(facts));
    oneLineEach(AirText::peerLines(facts));
    if (facts.wifi.ssid.size() > 32 || facts.wifi.interface.size() > 15)
        std::abort();
    if (facts.air) {
        if (int(facts.air->nearest.size()) > WifiAir::maxNearest)
            std::abort();
        for (const NeighbourNetwork &network : facts.air->nearest) {
            if (!SsidText::isPrintable(network.ssid))
                std::abort();
        }
    }
    // Told on, whatever was read fits an answer again.
    if (PeerFacts::encode(facts.wifi, facts.mSearchAnsweredSecondsAgo, facts.air).size()
        > ServiceProtocol::maxAnswerPayload)
        std::abort();
    (void)QJsonDocument(WifiSummary::peerJson(facts).toObject()).toJson();

    CheckReport report;
    report.peerFacts = facts;
    oneLineEach(Diagnosis::explain(report));
    return 0;
}
