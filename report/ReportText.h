#ifndef REPORTTEXT_H
#define REPORTTEXT_H

#include "CheckReport.h"

#include <QString>

// A report as a person reads it: both machines, a line per stage, each
// direction's figures, the round trips and the diagnosis.
class ReportText
{
public:
    static QString of(const CheckReport &report);
};

#endif
