#include "ServiceProtocol.h"

#include <QtEndian>

const QByteArray ServiceProtocol::greeting = QByteArrayLiteral("Tesk reply");
const QList<int> ServiceProtocol::ports = {8557, 8558, 9527, 9528};
const QByteArray ServiceProtocol::requestBandwidthTest = QByteArrayLiteral("Request Bandwidth Test");
const QByteArray ServiceProtocol::startUdpBandwidthTest = QByteArrayLiteral("Start UDP bandwidth test");

namespace {
const int argumentSize = 4;
}

QByteArray ServiceProtocol::encode(const QByteArray &word, qint32 argument)
{
    QByteArray message = word;
    message.append('\0');
    char bigEndian[argumentSize];
    qToBigEndian(argument, bigEndian);
    message.append(bigEndian, argumentSize);
    return message;
}

bool ServiceProtocol::decode(const QByteArray &data, Request *request)
{
    const int zero = data.indexOf('\0');
    if (zero < 0)
        return false;
    request->word = data.left(zero);
    request->argument = 0;
    if (data.size() - zero - 1 >= argumentSize)
        request->argument = qFromBigEndian<qint32>(data.constData() + zero + 1);
    return true;
}
