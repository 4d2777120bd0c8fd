#include "SendUdpThread.h"

#include "common/ModuleLog.h"

#include <QUdpSocket>
#include <QtEndian>

namespace {
const char filler = 'a';
const int sequenceOffset = 1;
}

SendUdpThread::SendUdpThread()
    : running(true),
      payload(datagramSize, filler),
      targetPort(0),
      pause(1)
{
    payload[0] = '\0';
}

double SendUdpThread::millisecondsPerBurst(int bytesPerSecond)
{
    // Below one burst per second the pause is held at one second.
    const int burstsPerSecond = qMax(1, bytesPerSecond / burstBytes);
    return 1000.0 / burstsPerSecond;
}

int SendUdpThread::pauseFor(int bytesPerSecond)
{
    const double milliseconds = millisecondsPerBurst(bytesPerSecond);
    return milliseconds < 1 ? 1 : int(milliseconds);
}

void SendUdpThread::setSpeed(int bytesPerSecond)
{
    pause = pauseFor(bytesPerSecond);
    ModuleLogs::udpBandwidthServer.minor(QStringLiteral("current mill:") + QString::number(millisecondsPerBurst(bytesPerSecond), 'g', 6));
}

void SendUdpThread::setTarget(const QHostAddress &address, quint16 port)
{
    targetAddress = address;
    targetPort = port;
}

void SendUdpThread::stop()
{
    running = false;
    wait();
}

void SendUdpThread::run()
{
    QUdpSocket socket;
    quint32 sequence = 0;
    char *sequenceBytes = payload.data() + sequenceOffset;
    while (running) {
        for (int i = 0; i < burstLength; ++i) {
            qToBigEndian(sequence, sequenceBytes);
            if (socket.writeDatagram(payload, targetAddress, targetPort) < 0)
                ModuleLogs::udpBandwidthServer.major(QStringLiteral("writeDatagram failed!"));
            else
                ++sequence;
        }
        msleep(pause);
    }
}
