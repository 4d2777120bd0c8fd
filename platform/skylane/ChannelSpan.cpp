#include "ChannelSpan.h"

#include "WifiChannel.h"

namespace {

// A 20 MHz channel of the 2.4 GHz band keeps the 22 MHz mask of the
// band's first modulation, so channels fewer than five numbers apart
// overlap and 1, 6 and 11 do not.
int halfWidthMHz(const ChannelSpan &span)
{
    if (span.widthMHz == 20 && WifiChannel::bandOf(span.primaryMHz) == WifiChannel::Band::Ghz2_4)
        return 11;
    return span.widthMHz / 2;
}

bool believable(int primary, int width, int centre)
{
    if (width != 5 && width != 10 && width != 20 && width != 40 && width != 80 && width != 160 && width != 320)
        return false;
    if (width <= 20)
        return centre == primary;
    // The primary is one of the 20 MHz channels the whole width is made of.
    const int low = centre - width / 2;
    return primary - 10 >= low && primary + 10 <= centre + width / 2 && (primary - low) % 20 == 10;
}

} // namespace

int ChannelSpan::lowMHz() const
{
    return centreMHz - halfWidthMHz(*this);
}

int ChannelSpan::highMHz() const
{
    return centreMHz + halfWidthMHz(*this);
}

bool ChannelSpan::overlaps(const ChannelSpan &other) const
{
    return known() && other.known() && lowMHz() < other.highMHz() && other.lowMHz() < highMHz();
}

ChannelSpan ChannelSpan::of(int primaryMHz, std::optional<int> widthMHz, std::optional<int> centreMHz)
{
    ChannelSpan span;
    if (primaryMHz <= 0)
        return span;
    span.primaryMHz = primaryMHz;
    span.centreMHz = primaryMHz;
    const int width = widthMHz.value_or(20);
    const int centre = centreMHz.value_or(width <= 20 ? primaryMHz : 0);
    if (believable(primaryMHz, width, centre)) {
        span.widthMHz = width;
        span.centreMHz = centre;
    }
    return span;
}
