#include "InterarrivalJitter.h"

#include <cstdlib>

void InterarrivalJitter::add(qint64 sentUs, qint64 arrivedUs)
{
    const qint64 transitUs = arrivedUs - sentUs;
    if (count > 0) {
        const double change = double(std::llabs(transitUs - lastTransitUs));
        jitterUs += (change - jitterUs) / 16;
    }
    lastTransitUs = transitUs;
    ++count;
}
