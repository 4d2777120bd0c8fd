#include "ServiceProtocol.h"

#include <QtEndian>

#include <limits>

const QByteArray ServiceProtocol::greeting = QByteArrayLiteral("Tesk reply");
const QList<int> ServiceProtocol::ports = {8557, 8558, 9527, 9528};
const QByteArray ServiceProtocol::requestBandwidthTest = QByteArrayLiteral("Request Bandwidth Test");
const QByteArray ServiceProtocol::startUdpBandwidthTest = QByteArrayLiteral("Start UDP bandwidth test");
const QByteArray ServiceProtocol::currentUdpBandwidth = QByteArrayLiteral("Current UDP bandwidth");
const QByteArray ServiceProtocol::stopUdpBandwidthTest = QByteArrayLiteral("Stop UDP bandwidth test");
const QByteArray ServiceProtocol::bandwidthTesting = QByteArrayLiteral("Bandwidth Testing");
const QByteArray ServiceProtocol::testComplete = QByteArrayLiteral("Test complete");
const QByteArray ServiceProtocol::requestPeerFacts = QByteArrayLiteral("Request Peer Facts");
const QByteArray ServiceProtocol::startUdpUploadTest = QByteArrayLiteral("Start UDP upload test");
const QByteArray ServiceProtocol::udpUploadPort = QByteArrayLiteral("UDP upload port");
const QByteArray ServiceProtocol::udpUploadJitter = QByteArrayLiteral("UDP upload jitter");

namespace {
const int argumentSize = 4;
}

QByteArray ServiceProtocol::encode(const QByteArray &word, qint32 argument)
{
    return encode(word) + bigEndian(argument);
}

QByteArray ServiceProtocol::encode(const QByteArray &word)
{
    QByteArray message = word;
    message.append('\0');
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

QByteArray ServiceProtocol::encodeAnswer(const QByteArray &word, const QByteArray &payload)
{
    return encode(word, qint32(payload.size())) + payload;
}

ServiceProtocol::AnswerRead ServiceProtocol::readAnswer(const QByteArray &soFar, const QByteArray &word,
                                                         QByteArray *payload)
{
    const qsizetype headerSize = word.size() + 1 + argumentSize;
    const QByteArray wordAndZero = encode(word);
    const qsizetype compared = qMin(soFar.size(), wordAndZero.size());
    if (soFar.left(compared) != wordAndZero.left(compared))
        return AnswerRead::Malformed;
    if (soFar.size() < headerSize)
        return AnswerRead::Incomplete;
    const qint32 size = qFromBigEndian<qint32>(soFar.constData() + wordAndZero.size());
    if (size < 0 || size > maxAnswerPayload)
        return AnswerRead::Malformed;
    if (soFar.size() < headerSize + size)
        return AnswerRead::Incomplete;
    *payload = soFar.mid(headerSize, size);
    return AnswerRead::Complete;
}

bool ServiceProtocol::takeMessage(QByteArray *stream, Request *request)
{
    const qsizetype zero = stream->indexOf('\0');
    if (zero < 0 || stream->size() - zero - 1 < argumentSize)
        return false;
    const qsizetype length = zero + 1 + argumentSize;
    decode(stream->left(length), request);
    stream->remove(0, length);
    return true;
}

bool ServiceProtocol::holdsGreeting(const QByteArray &data)
{
    const int zero = data.indexOf('\0');
    return (zero < 0 ? data : data.left(zero)).contains(greeting);
}

ServiceProtocol::GreetingRead ServiceProtocol::readGreeting(const QByteArray &soFar)
{
    if (holdsGreeting(soFar))
        return GreetingRead::Greeted;
    if (soFar.contains('\0') || soFar.size() >= maxGreetingRead)
        return GreetingRead::NotGreeted;
    // The text may end in the first part of a greeting still on its way.
    const qsizetype longestTail = qMin(soFar.size(), greeting.size() - 1);
    for (qsizetype tail = longestTail; tail > 0; --tail) {
        if (greeting.startsWith(soFar.right(tail)))
            return GreetingRead::Incomplete;
    }
    return soFar.isEmpty() ? GreetingRead::Incomplete : GreetingRead::NotGreeted;
}

qint32 ServiceProtocol::clampedArgument(qint64 value)
{
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), value, qint64(std::numeric_limits<qint32>::max())));
}

QByteArray ServiceProtocol::bigEndian(qint32 value)
{
    QByteArray bytes(argumentSize, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}
