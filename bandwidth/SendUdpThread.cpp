#include "SendUdpThread.h"

#include "common/ModuleLog.h"
#include "wire/DataDatagram.h"

#include <PathMtu.h>
#include <UdpBatch.h>

#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {
qint64 microsecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}
}

SendUdpThread::SendUdpThread(const ModuleLog &log)
    : log(log),
      running(true),
      targetIpv4(0),
      targetIsIpv4(false),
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
    log.minor(QStringLiteral("current mill:") + QString::number(pacing.intervalMs, 'g', 6));
}

void SendUdpThread::setTarget(const QHostAddress &address, quint16 port)
{
    targetPort = port;
    targetIpv4 = address.toIPv4Address(&targetIsIpv4);
    if (!targetIsIpv4)
        log.major(QStringLiteral("UDP target is no IPv4 address:") + address.toString());
    payload = DataDatagram::make(datagramSizeFor(targetIsIpv4 ? pathMtuToIpv4(targetIpv4) : 0));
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
    // IPv4 throughout: a source given as an IPv4-mapped IPv6 address (a
    // dual-stack listener's) is bound as the IPv4 address it maps.
    if (!sourceAddress.isNull() && !socket.bind(QHostAddress(sourceAddress.toIPv4Address()), 0))
        log.major(QStringLiteral("bind UDP source address failed, e:") + socket.errorString());
    if (socket.state() != QAbstractSocket::BoundState)
        socket.bind(QHostAddress::AnyIPv4, 0);
    // No datagram leaves toward a target that is no IPv4 address.
    const int descriptor = targetIsIpv4 ? int(socket.socketDescriptor()) : -1;
    if (descriptor >= 0)
        setUdpBufferSize(descriptor, UdpBuffer::Send, socketBufferBytes);
    // A burst goes out a batch at a time, each datagram of a batch a copy
    // of the payload numbered and stamped in its own slot.
    const int size = payload.size();
    std::vector<char> buffer;
    for (int i = 0; i < udpBatchCapacity; ++i)
        buffer.insert(buffer.end(), payload.cbegin(), payload.cend());
    quint32 sequence = 0;
    // Each burst is due one interval after the previous one was due, so
    // neither the time a burst takes nor a late wake-up slows the rate.
    Clock::time_point due = Clock::now();
    const Clock::time_point started = due;
    while (running) {
        const Pacing pacing = pacingFor(rate, size);
        int failures = 0;
        for (int left = pacing.datagrams; left > 0;) {
            const int count = std::min(left, udpBatchCapacity);
            const qint64 sendTime = microsecondsSince(started);
            for (int i = 0; i < count; ++i) {
                char *datagram = buffer.data() + std::size_t(i) * size;
                DataDatagram::setSequence(datagram, sequence + quint32(i));
                DataDatagram::setSendTime(datagram, size, sendTime);
            }
            // A datagram the kernel refused keeps no number; those after it
            // in the batch are not sent either and count as failed too.
            const int sent = sendUdpBatch(descriptor, buffer.data(), size, size, count, targetIpv4, targetPort);
            sequence += quint32(sent);
            failures += count - sent;
            left -= count;
        }
        sentSoFar.store(sequence, std::memory_order_relaxed);
        if (failures > 0)
            log.major(QStringLiteral("writeDatagram failed! count:") + QString::number(failures));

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
