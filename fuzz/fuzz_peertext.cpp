// The one sanitiser of text from the network: whatever comes in, the result
// holds no character it must keep out, no lone surrogate, and no more
// characters than its cap; bytes and the same bytes decoded first agree.
#include "common/PeerText.h"

#include <cstdlib>

namespace {
void check(const QString &result, int maxChars)
{
    if (PeerText::length(result) > maxChars)
        std::abort();
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        char32_t character = c.unicode();
        if (c.isHighSurrogate()) {
            if (i + 1 >= result.size() || !result.at(i + 1).isLowSurrogate())
                std::abort();
            character = QChar::surrogateToUcs4(c, result.at(++i));
        } else if (c.isLowSurrogate()) {
            std::abort();
        }
        if (PeerText::isForbidden(character))
            std::abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte is the cap: 1 to 256 characters.
    const int maxChars = int(data[0]) + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QString fromBytes = PeerText::clean(bytes, maxChars);
    check(fromBytes, maxChars);
    if (fromBytes != PeerText::clean(QString::fromUtf8(bytes), maxChars))
        std::abort();

    // The same bytes as UTF-16 units, lone surrogates and all.
    const QString units(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    check(PeerText::clean(units, maxChars), maxChars);
    // Cleaning twice changes nothing more for text that fit.
    const QString once = PeerText::clean(units, maxChars);
    if (!once.endsWith(PeerText::cutMark) && PeerText::clean(once, maxChars) != once)
        std::abort();
    return 0;
}
