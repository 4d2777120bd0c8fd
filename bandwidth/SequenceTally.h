#ifndef SEQUENCETALLY_H
#define SEQUENCETALLY_H

#include <QtGlobal>

#include <vector>

// Which data datagrams of one measurement count, from their sequence
// numbers: each number once, and only numbers that can belong to the
// stream (not negative, not further ahead of the highest one so far than
// a window, not so far behind it that it left the window). Whatever a peer
// puts in the numbers, the received count never exceeds the expected one.
class SequenceTally
{
public:
    SequenceTally();

    // True when the datagram numbered `sequence` counts: it is in the
    // window and was not counted before.
    bool add(qint32 sequence);

    qint64 received() const { return distinct; }
    // The stream up to its highest counted number, numbered from 0.
    qint64 expected() const { return highest + 1; }
    qint64 lost() const { return expected() - received(); }
    // Counted after a higher number had been counted.
    qint64 outOfOrder() const { return late; }

    // About a second and a half of 1500-byte datagrams at 10 Gbit/s; a real
    // stream neither jumps nor reorders by that much.
    static constexpr qint64 window = qint64(1) << 20;

private:
    bool seen(qint64 sequence) const;
    void mark(qint64 sequence);
    void clear(qint64 from, qint64 to);

    // One bit a number, for the window below and at the highest one.
    std::vector<quint64> bits;
    qint64 highest;
    qint64 distinct;
    qint64 late;
};

#endif
