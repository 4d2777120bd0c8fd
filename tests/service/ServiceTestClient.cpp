#include "ServiceTestClient.h"

#include "wire/ServiceProtocol.h"

#include <QDeadlineTimer>
#include <QTest>

namespace {
const int pollMs = 5;
}

bool ServiceTestClient::open(quint16 port, const QHostAddress &host, int timeoutMs)
{
    connectToHost(host, port);
    QDeadlineTimer deadline(timeoutMs);
    while (state() != ConnectedState && state() != UnconnectedState && !deadline.hasExpired())
        QTest::qWait(pollMs);
    return state() == ConnectedState;
}

bool ServiceTestClient::openGreeted(quint16 port, const QHostAddress &host)
{
    return open(port, host) && readAtLeast(ServiceProtocol::greeting.size()) == ServiceProtocol::greeting;
}

QByteArray ServiceTestClient::readAtLeast(qint64 size, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (bytesAvailable() < size && !deadline.hasExpired())
        QTest::qWait(pollMs);
    return readAll();
}

QByteArray ServiceTestClient::readFor(int ms)
{
    QTest::qWait(ms);
    return readAll();
}

bool ServiceTestClient::send(const QByteArray &message)
{
    if (write(message) != message.size())
        return false;
    QDeadlineTimer deadline(5000);
    while (bytesToWrite() > 0 && !deadline.hasExpired())
        QTest::qWait(pollMs);
    return bytesToWrite() == 0;
}

QByteArray ServiceTestClient::bandwidthBlock()
{
    QByteArray block("Bandwidth Testing");
    block.append('\0');
    block.append(65536 - block.size(), 'a');
    return block;
}

QByteArray ServiceTestClient::completionRecord(qint32 bytesSent)
{
    return QByteArray("Test complete", 14) + ServiceProtocol::bigEndian(bytesSent);
}

QByteArray ServiceTestClient::bandwidthExchange(int blocks)
{
    return bandwidthBlock().repeated(blocks) + completionRecord(blocks * 65536);
}
