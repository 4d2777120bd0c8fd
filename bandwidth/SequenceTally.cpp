#include "SequenceTally.h"

#include <algorithm>

namespace {
const qint64 wordBits = 64;
}

SequenceTally::SequenceTally()
    : bits(window / wordBits, 0),
      highest(-1),
      distinct(0),
      late(0)
{
}

bool SequenceTally::add(qint32 sequence)
{
    const qint64 number = sequence;
    if (number < 0 || number > highest + window || number <= highest - window)
        return false;
    if (number > highest) {
        clear(highest + 1, number);
        highest = number;
    } else if (seen(number)) {
        return false;
    } else {
        ++late;
    }
    mark(number);
    ++distinct;
    return true;
}

bool SequenceTally::seen(qint64 sequence) const
{
    const qint64 slot = sequence % window;
    return bits[size_t(slot / wordBits)] & (quint64(1) << (slot % wordBits));
}

void SequenceTally::mark(qint64 sequence)
{
    const qint64 slot = sequence % window;
    bits[size_t(slot / wordBits)] |= quint64(1) << (slot % wordBits);
}

// The slots of [from, to] held numbers a window older, which left it.
void SequenceTally::clear(qint64 from, qint64 to)
{
    if (to - from + 1 >= window) {
        std::fill(bits.begin(), bits.end(), 0);
        return;
    }
    for (qint64 n = from; n <= to; ++n) {
        const qint64 slot = n % window;
        bits[size_t(slot / wordBits)] &= ~(quint64(1) << (slot % wordBits));
    }
}
