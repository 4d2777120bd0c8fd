#ifndef INTERARRIVALJITTER_H
#define INTERARRIVALJITTER_H

#include <QtGlobal>

// The interarrival jitter of a datagram stream (RFC 3550, 6.4.1): the mean
// deviation of the difference in transit time between consecutive
// datagrams, smoothed over about sixteen of them. Only differences of
// transit times count, so the two clocks need not agree.
class InterarrivalJitter
{
public:
    // A datagram sent at `sentUs` on the sender's clock arrived at
    // `arrivedUs` on the receiver's.
    void add(qint64 sentUs, qint64 arrivedUs);

    bool measured() const { return count >= 2; }
    double microseconds() const { return jitterUs; }

private:
    qint64 lastTransitUs = 0;
    double jitterUs = 0;
    qint64 count = 0;
};

#endif
