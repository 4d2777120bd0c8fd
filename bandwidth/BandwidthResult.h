#ifndef BANDWIDTHRESULT_H
#define BANDWIDTHRESULT_H

#include "bandwidth/BandwidthFigures.h"

#include <QMetaType>

// How a check's bandwidth stage ended, with the rate it gave and the
// figures behind it: one value from the measurement to the report.
struct BandwidthResult
{
    // NotOffered: the peer does not serve the upload test.
    enum class Outcome { NotRun, NoPort, Failed, Measured, NotOffered };

    Outcome outcome = Outcome::NotRun;
    double bitsPerSec = 0;  // when Measured
    BandwidthFigures figures;  // when Failed or Measured

    bool measured() const { return outcome == Outcome::Measured; }
};

Q_DECLARE_METATYPE(BandwidthResult)

#endif
