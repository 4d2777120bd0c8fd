#include "CheckReport.h"

bool CheckReport::passed() const
{
    return upnp.outcome == Outcome::Passed && ports.outcome == Outcome::Passed
        && bandwidthStage.outcome == Outcome::Passed;
}
