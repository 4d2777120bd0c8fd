#ifndef DATADATAGRAM_H
#define DATADATAGRAM_H

#include <QByteArray>
#include <QtGlobal>

// Layout of the UDP bandwidth test's data datagrams, written by the serving
// side and read by the measuring side: the data marker 0x00, the sequence
// number as a signed 32-bit big-endian integer, then filler bytes up to the
// datagram's size. This program's senders put their send time in the first
// eight filler bytes: microseconds on the sender's own clock, 64-bit
// big-endian, its top byte 0 (a clock of microseconds never gets there, and
// a filler byte is never 0, so an older sender's datagram holds none).
class DataDatagram
{
public:
    static constexpr char marker = '\0';
    static constexpr int sequenceOffset = 1;
    static constexpr int headerSize = 5;
    static constexpr char filler = 'a';
    static constexpr int sendTimeOffset = 5;
    static constexpr int sendTimeSize = 8;

    // A data datagram of `size` bytes (at least headerSize) numbered 0.
    static QByteArray make(int size);
    // Numbers a datagram made by make() in place.
    static void setSequence(char *datagram, quint32 sequence);
    // True when the `size` bytes at `datagram` are a data datagram; its
    // number goes to `sequence`.
    static bool read(const char *datagram, qint64 size, qint32 *sequence);
    // Stamps a datagram made by make() in place, when it has room; the
    // time is kept to 56 bits.
    static void setSendTime(char *datagram, qint64 size, qint64 microseconds);
    // True when the data datagram holds a send time, which goes to
    // `microseconds`.
    static bool readSendTime(const char *datagram, qint64 size, qint64 *microseconds);
};

#endif
