#include "BandwidthGrade.h"

BandwidthGrade::Level BandwidthGrade::of(double bitsPerSec)
{
    const double units = bitsPerSec / unit;
    if (units > greenAbove)
        return Level::Green;
    if (units > yellowAbove)
        return Level::Yellow;
    return Level::Red;
}
