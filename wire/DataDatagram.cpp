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
