#include "BssElements.h"

#include "ChannelSpan.h"
#include "WifiChannel.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Element ids, and the extension element's own ids after its first byte.
const int ssidId = 0;
const int bssLoadId = 11;
const int htOperationId = 61;
const int vhtOperationId = 192;
const int extensionId = 255;
const int heOperationId = 36;
const int ehtOperationId = 106;

const std::size_t maxSsidBytes = 32;
const std::size_t bssLoadBytes = 5;

struct Bytes {
    const unsigned char *data = nullptr;
    std::size_t size = 0;

    explicit operator bool() const { return data != nullptr; }
    bool holds(std::size_t bytes) const { return data && size >= bytes; }
};

// The first of each element that matters here.
struct Elements {
    Bytes ssid, load, ht, vht, he, eht;
};

Elements walk(const unsigned char *data, std::size_t size)
{
    Elements found;
    std::size_t at = 0;
    while (size - at >= 2) {
        const int id = data[at];
        const std::size_t length = data[at + 1];
        if (length > size - at - 2)
            break; // runs past the end: cut off
        const Bytes body{data + at + 2, length};
        Bytes *slot = nullptr;
        switch (id) {
        case ssidId:
            slot = &found.ssid;
            break;
        case bssLoadId:
            slot = &found.load;
            break;
        case htOperationId:
            slot = &found.ht;
            break;
        case vhtOperationId:
            slot = &found.vht;
            break;
        case extensionId:
            if (length >= 1 && body.data[0] == heOperationId)
                slot = &found.he;
            else if (length >= 1 && body.data[0] == ehtOperationId)
                slot = &found.eht;
            break;
        default:
            break;
        }
        if (slot && !*slot)
            *slot = body;
        at += 2 + length;
    }
    return found;
}

struct Width {
    int mhz = 0;
    int centreChannel = 0;   // in the band's numbering; 0: the primary's own frequency
    int centreOffsetMHz = 0; // from the primary's, when centreChannel is 0
};

// HT: a secondary channel above or below makes 40 MHz where the station
// may use any width.
std::optional<Width> htWidth(Bytes ht)
{
    if (!ht.holds(2))
        return std::nullopt;
    const int offset = ht.data[1] & 0x03;
    const bool anyWidth = ht.data[1] & 0x04;
    if (anyWidth && (offset == 1 || offset == 3))
        return Width{40, 0, offset == 1 ? 10 : -10};
    return Width{20, 0};
}

// VHT and the same three bytes inside HE: 80 MHz around segment 0, or
// 160 MHz around segment 1 when it lies eight numbers from segment 0
// (its older form names 160 MHz around segment 0). Of 80+80 MHz the
// primary segment counts.
std::optional<Width> vhtWidth(const unsigned char *info)
{
    const int width = info[0];
    const int seg0 = info[1];
    const int seg1 = info[2];
    switch (width) {
    case 1:
        if (seg1 != 0 && std::abs(seg1 - seg0) == 8)
            return Width{160, seg1};
        return Width{80, seg0};
    case 2:
        return Width{160, seg0};
    case 3:
        return Width{80, seg0};
    default:
        return std::nullopt; // 20 or 40 MHz: as HT says
    }
}

// The HE operation element's optional fields, in order, present by flags
// of its parameters: VHT operation information (3 bytes), the co-hosted
// BSS indicator (1), the 6 GHz operation information (5).
const std::uint32_t heVhtInfoPresent = 0x004000;
const std::uint32_t heCoHostedBss = 0x008000;
const std::uint32_t he6GhzInfoPresent = 0x020000;
const std::size_t heFixedBytes = 7; // id, parameters and BSS colour (4), basic MCS set (2)

const unsigned char *heField(Bytes he, std::uint32_t flag, std::size_t fieldBytes)
{
    if (!he.holds(heFixedBytes))
        return nullptr;
    const std::uint32_t params = he.data[1] | (he.data[2] << 8) | (std::uint32_t(he.data[3]) << 16);
    std::size_t at = heFixedBytes;
    const std::pair<std::uint32_t, std::size_t> fields[] = {
        {heVhtInfoPresent, 3}, {heCoHostedBss, 1}, {he6GhzInfoPresent, 5}};
    for (const auto &[present, bytes] : fields) {
        if (!(params & present))
            continue;
        if (present == flag)
            return at + fieldBytes <= he.size ? he.data + at : nullptr;
        at += bytes;
    }
    return nullptr;
}

// The 6 GHz operation information and the EHT operation information name
// their width as a code (20, 40, 80, 160, and for EHT 320 MHz) and the
// centre of the whole channel in segment 1 from 160 MHz up.
std::optional<Width> codedWidth(int code, int seg0, int seg1)
{
    switch (code) {
    case 0:
        return Width{20, 0};
    case 1:
        return Width{40, seg0};
    case 2:
        return Width{80, seg0};
    case 3:
        return seg1 != 0 && std::abs(seg1 - seg0) == 8 ? Width{160, seg1} : Width{80, seg0};
    case 4:
        return seg1 != 0 ? std::optional<Width>(Width{320, seg1}) : std::nullopt;
    default:
        return std::nullopt;
    }
}

const std::uint8_t ehtInfoPresent = 0x01;
const std::size_t ehtFixedBytes = 6; // id, parameters (1), basic MCS set (4)

std::optional<Width> ehtWidth(Bytes eht)
{
    if (!eht.holds(ehtFixedBytes + 3) || !(eht.data[1] & ehtInfoPresent))
        return std::nullopt;
    const unsigned char *info = eht.data + ehtFixedBytes;
    return codedWidth(info[0] & 0x07, info[1], info[2]);
}

// Every width the elements announce for the band.
std::vector<Width> widthsOf(const Elements &found, WifiChannel::Band band)
{
    std::vector<Width> widths;
    const auto add = [&widths](std::optional<Width> width) {
        if (width)
            widths.push_back(*width);
    };
    add(htWidth(found.ht));
    if (band == WifiChannel::Band::Ghz5) {
        if (found.vht.holds(3))
            add(vhtWidth(found.vht.data));
        else if (const unsigned char *info = heField(found.he, heVhtInfoPresent, 3))
            add(vhtWidth(info));
    }
    if (band == WifiChannel::Band::Ghz6) {
        if (const unsigned char *info = heField(found.he, he6GhzInfoPresent, 5))
            add(codedWidth(info[1] & 0x03, info[2], info[3]));
    }
    if (band == WifiChannel::Band::Ghz5 || band == WifiChannel::Band::Ghz6)
        add(ehtWidth(found.eht));
    return widths;
}

} // namespace

BssElements BssElements::read(const unsigned char *data, std::size_t size, int primaryMHz)
{
    BssElements elements;
    if (!data)
        return elements;
    const Elements found = walk(data, size);

    if (found.ssid && found.ssid.size <= maxSsidBytes) {
        elements.namePresent = true;
        elements.ssid.assign(reinterpret_cast<const char *>(found.ssid.data), found.ssid.size);
    }
    if (found.load.holds(bssLoadBytes))
        elements.load = BssLoad{found.load.data[0] | (found.load.data[1] << 8), found.load.data[2]};

    // The widest channel announced that holds the network's own.
    const WifiChannel::Band band = WifiChannel::bandOf(primaryMHz);
    for (const Width &width : widthsOf(found, band)) {
        const int centre = width.centreChannel != 0 ? WifiChannel::frequencyMHz(band, width.centreChannel)
                                                    : primaryMHz + width.centreOffsetMHz;
        if (ChannelSpan::of(primaryMHz, width.mhz, centre).widthMHz == width.mhz
            && (!elements.widthMHz || width.mhz > *elements.widthMHz)) {
            elements.widthMHz = width.mhz;
            elements.centreMHz = centre;
        }
    }
    return elements;
}
