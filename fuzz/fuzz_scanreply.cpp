// A network of the kernel's scan dump as read from its reply: the input
// is the reply's attributes after its generic netlink header (the nested
// BSS among them), and read once more as they are, a network's
// information elements in each band. Whatever they hold, a network read
// has a name of at most 32 bytes that shows printable, a width that holds
// its channel, and a load an element can carry; the air they make sums
// up within its bounds.
#include <BssElements.h>
#include <NeighbourScan.h>
#include <Nl80211Reply.h>
#include <SsidText.h>
#include <WifiAir.h>
#include <WifiFacts.h>

#include <linux/nl80211.h>
#include <netlink/genl/genl.h>

#include <cstdlib>

namespace {

void checkElements(const std::string &ssid, std::optional<int> width, std::optional<int> centre,
                   const std::optional<BssLoad> &load, int primaryMHz)
{
    if (ssid.size() > 32 || !SsidText::isPrintable(SsidText::printable(ssid)))
        std::abort();
    if (width.has_value() != centre.has_value())
        std::abort();
    if (width && ChannelSpan::of(primaryMHz, width, centre).widthMHz != *width)
        std::abort();
    if (load && (load->stations < 0 || load->stations > 0xffff || load->utilisation < 0 || load->utilisation > 255))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    NeighbourScan scan;
    nl_msg *reply = nlmsg_alloc_size(size + 64);
    if (reply && genlmsg_put(reply, 0, 0, 0x1c, 0, 0, NL80211_CMD_NEW_SCAN_RESULTS, 0)
        && nlmsg_append(reply, const_cast<uint8_t *>(data), size, NLMSG_ALIGNTO) == 0) {
        NeighbourNetwork network;
        if (readScanReply(reply, &network)) {
            if (network.bssid.size() != 17 || network.frequencyMHz <= 0)
                std::abort();
            checkElements(network.ssid, network.widthMHz, network.centreMHz, network.load, network.frequencyMHz);
            scan.add(network);
        }
    }
    nlmsg_free(reply);

    for (const int primaryMHz : {2437, 5180, 5955}) {
        const BssElements elements = BssElements::read(data, size, primaryMHz);
        if (!elements.namePresent && !elements.ssid.empty())
            std::abort();
        checkElements(elements.ssid, elements.widthMHz, elements.centreMHz, elements.load, primaryMHz);
        NeighbourNetwork network;
        network.bssid = "02:00:00:00:00:01";
        network.frequencyMHz = primaryMHz;
        network.ssid = elements.ssid;
        network.widthMHz = elements.widthMHz;
        network.centreMHz = elements.centreMHz;
        scan.add(network);
    }

    WifiFacts facts;
    facts.connected = true;
    facts.ssid = "home";
    facts.frequencyMHz = 2437;
    facts.channelWidthMHz = 20;
    const WifiAir air = WifiAir::of(facts, ChannelOccupancy(), scan);
    const AirSummary &s = air.summary;
    if (s.others > int(scan.networks.size()) || s.onChannel + s.overlapping > s.others
        || int(air.nearest.size()) > WifiAir::maxNearest)
        std::abort();
    return 0;
}
