#include "UdpServingEnd.h"

#include "common/DescriptorHeadroom.h"
#include "common/ModuleLog.h"

#include <QHostAddress>
#include <QTcpSocket>

UdpServingEnd::UdpServingEnd(const ModuleLog &log, const QString &request, const QString &timeLimitText)
    : log(log),
      channel(this),
      request(request),
      timeLimitText(timeLimitText)
{
    limitTimer.setSingleShot(true);
    limitTimer.setInterval(testLimitMs);
    connect(&limitTimer, &QTimer::timeout, this, &UdpServingEnd::timeLimit);
}

bool UdpServingEnd::admits(QTcpSocket *connection)
{
    const QHostAddress peer = connection->peerAddress();
    if (peer.isNull()) {
        log.major(request + QStringLiteral(" request failed, can not detect address!"));
        return false;
    }
    if (channel.connection()) {
        log.major(request + QStringLiteral(" request failed, last request not finished!"));
        emit testEnded(peer.toString(), Ending::Busy, 0, 0);
        return false;
    }
    return true;
}

bool UdpServingEnd::hasDescriptor()
{
    if (DescriptorHeadroom::available())
        return true;
    log.major(request + QStringLiteral(" request failed, no descriptor to spare!"));
    return false;
}

void UdpServingEnd::takeOver(QTcpSocket *connection)
{
    channel.adopt(connection);
    testedPeer = connection->peerAddress().toString();
    testClock.start();
    limitTimer.start();
    connect(connection, &QTcpSocket::readyRead, this, &UdpServingEnd::readConnection);
    connect(connection, &QAbstractSocket::errorOccurred, this, &UdpServingEnd::connectionError);
}

void UdpServingEnd::readConnection()
{
    if (QTcpSocket *connection = channel.connection())
        readCommands(connection);
}

void UdpServingEnd::connectionError(QAbstractSocket::SocketError error)
{
    log.major(QStringLiteral("receive error from command socket:") + QString::number(int(error)));
    endTest(Ending::ConnectionLost);
}

void UdpServingEnd::timeLimit()
{
    log.major(timeLimitText);
    endTest(Ending::TimeLimit);
}

void UdpServingEnd::endTest(Ending ending)
{
    limitTimer.stop();
    if (!channel.connection())
        return;
    channel.release();
    stopSide();
    emit testEnded(testedPeer, ending, testClock.elapsed(), dataBytes());
}
