#include "EchoProbe.h"

#include <QRandomGenerator>
#include <QtEndian>

const QByteArray EchoProbe::probeWord = QByteArrayLiteral("Echo probe");
const QByteArray EchoProbe::answerWord = QByteArrayLiteral("Echo reply");

namespace {
const int numberSize = 4;

QByteArray encode(const QByteArray &word, const EchoProbe::Probe &probe)
{
    QByteArray datagram = word;
    datagram.append('\0');
    datagram.append(probe.token.left(EchoProbe::tokenSize).leftJustified(EchoProbe::tokenSize, '\0'));
    char number[numberSize];
    qToBigEndian(probe.number, number);
    datagram.append(number, numberSize);
    return datagram;
}

bool read(const QByteArray &word, const QByteArray &datagram, EchoProbe::Probe *probe)
{
    const qsizetype size = word.size() + 1 + EchoProbe::tokenSize + numberSize;
    if (datagram.size() != size || !datagram.startsWith(word) || datagram.at(word.size()) != '\0')
        return false;
    const qsizetype tokenAt = word.size() + 1;
    probe->token = datagram.mid(tokenAt, EchoProbe::tokenSize);
    probe->number = qFromBigEndian<quint32>(datagram.constData() + tokenAt + EchoProbe::tokenSize);
    return true;
}
}

QByteArray EchoProbe::encodeProbe(const Probe &probe)
{
    return encode(probeWord, probe);
}

QByteArray EchoProbe::encodeAnswer(const Probe &probe)
{
    return encode(answerWord, probe);
}

bool EchoProbe::readProbe(const QByteArray &datagram, Probe *probe)
{
    return read(probeWord, datagram, probe);
}

bool EchoProbe::readAnswer(const QByteArray &datagram, Probe *probe)
{
    return read(answerWord, datagram, probe);
}

QByteArray EchoProbe::newToken()
{
    QByteArray token(tokenSize, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(token.data()), tokenSize / int(sizeof(quint32)));
    return token;
}
