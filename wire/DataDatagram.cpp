#include "DataDatagram.h"

#include <QtEndian>

QByteArray DataDatagram::make(int size)
{
    QByteArray datagram(qMax(size, headerSize), filler);
    datagram[0] = marker;
    setSequence(datagram.data(), 0);
    return datagram;
}

void DataDatagram::setSequence(char *datagram, quint32 sequence)
{
    qToBigEndian(sequence, datagram + sequenceOffset);
}

bool DataDatagram::read(const char *datagram, qint64 size, qint32 *sequence)
{
    if (size < headerSize || datagram[0] != marker)
        return false;
    *sequence = qFromBigEndian<qint32>(datagram + sequenceOffset);
    return true;
}

namespace {
const quint64 sendTimeMask = (quint64(1) << 56) - 1;
}

void DataDatagram::setSendTime(char *datagram, qint64 size, qint64 microseconds)
{
    if (size >= sendTimeOffset + sendTimeSize)
        qToBigEndian(quint64(microseconds) & sendTimeMask, datagram + sendTimeOffset);
}

bool DataDatagram::readSendTime(const char *datagram, qint64 size, qint64 *microseconds)
{
    if (size < sendTimeOffset + sendTimeSize || datagram[sendTimeOffset] != 0)
        return false;
    *microseconds = qint64(qFromBigEndian<quint64>(datagram + sendTimeOffset));
    return true;
}
