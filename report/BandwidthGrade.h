#ifndef BANDWIDTHGRADE_H
#define BANDWIDTHGRADE_H

#include <QObject>

// The icon a measured rate earns, in units of 1048576 bit/s: above 6
// green, above 3 yellow, else red.
class BandwidthGrade
{
    Q_GADGET

public:
    enum class Level { Green, Yellow, Red };
    Q_ENUM(Level)

    static Level of(double bitsPerSec);

    static constexpr double unit = 1048576.0;
    static constexpr double greenAbove = 6.0;
    static constexpr double yellowAbove = 3.0;
};

#endif
