#ifndef DATADATAGRAM_H
#define DATADATAGRAM_H

#include <QByteArray>
#include <QtGlobal>

// Layout of the UDP bandwidth test's data datagrams, written by the serving
// side and read by the measuring side: the data marker 0x00, the sequence
// number as a signed 32-bit big-endian integer, then filler bytes up to the
// datagram's size.
class DataDatagram
{
public:
    static constexpr char marker = '\0';
    static constexpr int sequenceOffset = 1;
    static constexpr int headerSize = 5;
    static constexpr char filler = 'a';

    // A data datagram of `size` bytes (at least headerSize) numbered 0.
    static QByteArray make(int size);
    // Numbers a datagram made by make() in place.
    static void setSequence(char *datagram, quint32 sequence);
    // True when the `size` bytes at `datagram` are a data datagram; its
    // number goes to `sequence`.
    static bool read(const char *datagram, qint64 size, qint32 *sequence);
};

#endif
