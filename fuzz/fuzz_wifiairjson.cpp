// The air a peer tells of itself, read from its JSON and written into
// the report: whatever the peer sent, what is written reads back to the
// same, within its size, with every name printable.
#include "wire/WifiAirJson.h"

#include <SsidText.h>

#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument sent = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    const WifiAir air = WifiAirJson::read(sent.object());
    if (int(air.nearest.size()) > WifiAir::maxNearest)
        std::abort();
    for (const NeighbourNetwork &network : air.nearest) {
        if (!SsidText::isPrintable(network.ssid))
            std::abort();
    }
    const QJsonObject written = WifiAirJson::write(air);
    if (WifiAirJson::write(WifiAirJson::read(written)) != written)
        std::abort();
    if (QJsonDocument(written).toJson(QJsonDocument::Compact).size() > WifiAirJson::maxCompactBytes)
        std::abort();
    return 0;
}
