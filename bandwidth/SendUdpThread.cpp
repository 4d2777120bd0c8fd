#include "SendUdpThread.h"

#include "common/ModuleLog.h"
#include "wire/DataDatagram.h"

#include <PathMtu.h>

#include <QUdpSocket>

#include <chrono>
#include <cmath>

namespace {
qint64 microsecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}
}

SendUdpThread::SendUdpThread()
    : running(true),
      payload(DataDatagram::make(maxDatagramSize)),
      targetPort(0),
      rate(0)
{
}

int SendUdpThread::datagramSizeFor(int pathMtu)
{
    if (pathMtu <= 0)
        return maxDatagramSize;
    // At least room for the header with its sequence number.
    return qBound(DataDatagram::headerSize, pathMtu - ipv4UdpOverhead, int(maxDatagramSize));
}

SendUdpThread::Pacing SendUdpThread::pacingFor(int bytesPerSecond, int datagramSize)
{
    // The interval comes from the bytes a burst really carries, so that the
    // target rate is the rate sent. Bursts of ten datagrams as long as they
    // are at least a millisecond apart; a faster rate makes them longer
    // instead, as no sleep is much shorter than that.
    const double rate = qMax(1, bytesPerSecond);
    const double intervalMs = 1000.0 * burstLength * datagramSize / rate;
    if (intervalMs >= minimumIntervalMs)
        return {burstLength, intervalMs};
    const int datagrams = int(std::ceil(rate / 1000.0 * minimumIntervalMs / datagramSize));
    return {datagrams, 1000.0 * datagrams * datagramSize / rate};
}

void SendUdpThread::setSpeed(int bytesPerSecond)
{
    rate = bytesPerSecond;
    const Pacing pacing = pacingFor(bytesPerSecond, datagramSize());
    ModuleLogs::udpBandwidthServer.minor(QStringLiteral("current mill:") + QString::number(pacing.intervalMs, 'g', 6));
}

void SendUdpThread::setTarget(const QHostAddress &address, quint16 port)
{
    targetAddress = address;
    targetPort = port;
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    payload = DataDatagram::make(datagramSizeFor(isIpv4 ? pathMtuToIpv4(ipv4) : 0));
}

void SendUdpThread::stop()
{
    running = false;
    wait();
}

void SendUdpThread::run()
{
    using Clock = std::chrono::steady_clock;
    QUdpSocket socket;
    if (!sourceAddress.isNull() && !socket.bind(sourceAddress, 0))
        ModuleLogs::udpBandwidthServer.major(QStringLiteral("bind UDP source address failed, e:") + socket.errorString());
    quint32 sequence = 0;
    char *datagram = payload.data();
    // Each burst is due one interval after the previous one was due, so
    // neither the time a burst takes nor a late wake-up slows the rate.
    Clock::time_point due = Clock::now();
    const Clock::time_point started = due;
    while (running) {
        const Pacing pacing = pacingFor(rate, payload.size());
        int failures = 0;
        for (int i = 0; i < pacing.datagrams; ++i) {
            DataDatagram::setSequence(datagram, sequence);
            DataDatagram::setSendTime(datagram, payload.size(), microsecondsSince(started));
            if (socket.writeDatagram(payload, targetAddress, targetPort) < 0)
                ++failures;
            else
                ++sequence;
        }
        sentSoFar.store(sequence, std::memory_order_relaxed);
        if (failures > 0)
            ModuleLogs::udpBandwidthServer.major(QStringLiteral("writeDatagram failed! count:") + QString::number(failures));

        const auto interval = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(pacing.intervalMs));
        due += interval;
        const Clock::time_point now = Clock::now();
        // On a busy machine the thread wakes late now and then; the bursts
        // it missed follow at once, so the rate holds. A longer stall is
        // not made up for beyond a bound, which would only flood the link.
        if (now - due > std::chrono::milliseconds(maxLagMs))
            due = now - std::chrono::milliseconds(maxLagMs);
        else if (due > now)
            usleep(std::chrono::duration_cast<std::chrono::microseconds>(due - now).count());
    }
}
