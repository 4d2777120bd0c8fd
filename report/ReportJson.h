#ifndef REPORTJSON_H
#define REPORTJSON_H

#include "CheckReport.h"

#include <QJsonObject>

// A report as JSON, for scripts: what was not measured is null, never a
// zero or an empty list that would read as a result. Both directions of the
// measurement have one layout and the same result words.
class ReportJson
{
public:
    // The layout's number: raised when a field changes meaning or goes; new
    // fields alone leave it. 3: both directions in one shape under
    // `bandwidth`; rates and samples in bits per second.
    static constexpr int schema = 3;

    static QJsonObject of(const CheckReport &report);
    // One direction of the measurement, as `bandwidth.download` and
    // `bandwidth.upload` hold it.
    static QJsonObject direction(const BandwidthResult &result);
};

#endif
