#ifndef SETTLEDRATE_H
#define SETTLEDRATE_H

#include "bandwidth/BandwidthFigures.h"

#include <QList>

// The figure a UDP bandwidth test gives once the sender's rate control has
// found the link, from the test's ticks alone.
//
// The rate has settled from the first tick in which less than 90 % of the
// sent datagrams arrived: the sender went past what the link carries, and
// from then on it stays near that rate. A test without such a tick never
// reached the link's rate; its last third is nearest to it. The figure is
// the median of the settled ticks' samples, with their quartiles as the
// spread.
//
// The sender probes above the link's rate on purpose, so part of the loss
// is its own: what the link carries is taken as the median of the settled
// ticks' received datagrams (per millisecond). Of what a tick sent, the
// link is answerable for as much as it could carry; whatever of that did
// not arrive is the link's loss, the rest of the tick's loss is probing
// loss. Without a tick that fell short all loss is the link's. While the
// sender is above the link's rate a receiver cannot tell a full link from
// one that loses: such loss lowers the settled figure instead.
//
// Unless the ticks show otherwise: a full link delivers about the same
// whatever is sent to it beyond its rate, while a link that loses at random
// delivers a share of whatever is sent. When that share fits the ticks
// clearly better than the ceiling does, the loss is the link's, in every
// tick (randomLoss()).
class SettledRate
{
public:
    // A tick counts toward the comparison from this many datagrams sent.
    static constexpr qint64 comparedFromDatagrams = 10;
    // The share must fit this many times better than the ceiling.
    static constexpr double betterFit = 2;

    // The share (0 to 1) of what is sent that the link loses at random,
    // whatever the rate, when that fits the ticks better than a ceiling of
    // `ceilingPerMs` datagrams a millisecond; 0 when it does not.
    static double randomLoss(const QList<BandwidthFigures::Tick> &ticks, double ceilingPerMs);

    // Samples in bits per second, one per tick.
    static BandwidthFigures::Settled of(const QList<double> &samples, const QList<BandwidthFigures::Tick> &ticks);

    // The first tick that fell short; -1 when none did.
    static int firstShortfall(const QList<BandwidthFigures::Tick> &ticks);

    // The p-quantile of sorted values, interpolated between neighbours; 0
    // for none.
    static double quantile(const QList<double> &sorted, double p);
};

#endif
