#include "SsidText.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence at `at` and its code point, or 0
// when the bytes there are not one (overlong forms and surrogates
// included).
int sequenceAt(const std::string &s, std::size_t at, std::uint32_t *codePoint)
{
    const auto byte = [&s](std::size_t i) { return std::uint8_t(s[i]); };
    const std::uint8_t lead = byte(at);
    int length;
    std::uint32_t cp;
    std::uint32_t lowest;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, cp = lead & 0x1f, lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, cp = lead & 0x0f, lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, cp = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > s.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        if ((next & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3f);
    }
    if (cp < lowest || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    *codePoint = cp;
    return length;
}

bool shownAsBytes(std::uint32_t cp)
{
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)     // C0, DEL, C1
           || cp == 0x061c                              // Arabic letter mark
           || (cp >= 0x200b && cp <= 0x200f)            // zero-width characters, LRM, RLM
           || (cp >= 0x2028 && cp <= 0x202e)            // line and paragraph separators, embeddings, overrides
           || (cp >= 0x2060 && cp <= 0x2069)            // word joiner, invisible operators, isolates
           || cp == 0xfeff;                             // zero-width no-break space
}

void appendEscaped(std::string *out, std::uint8_t byte)
{
    static const char hex[] = "0123456789abcdef";
    *out += "\\x";
    *out += hex[byte >> 4];
    *out += hex[byte & 0x0f];
}

} // namespace

std::string SsidText::printable(const std::string &raw)
{
    std::string out;
    out.reserve(raw.size());
    std::size_t at = 0;
    while (at < raw.size()) {
        std::uint32_t cp = 0;
        const int length = sequenceAt(raw, at, &cp);
        if (length == 0) {
            appendEscaped(&out, std::uint8_t(raw[at]));
            ++at;
            continue;
        }
        for (int i = 0; i < length; ++i) {
            if (shownAsBytes(cp))
                appendEscaped(&out, std::uint8_t(raw[at + i]));
            else
                out += raw[at + i];
        }
        at += std::size_t(length);
    }
    return out;
}
