#include "ReceiveThread.h"

#include "common/ModuleLog.h"
#include "wire/DataDatagram.h"

#include <UdpBatch.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <chrono>
#include <vector>

namespace {
quint32 ipv4Of(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? ipv4 : 0;
}

// The wall clock the kernel stamps arrivals with, in microseconds: for a
// datagram it stamped none for.
qint64 wallClockUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}

ReceiveThread::ReceiveThread(const QHostAddress &peer, const ModuleLog &log)
    : peer(ipv4Of(peer)),
      log(log),
      socket(new QUdpSocket),
      running(true),
      port(0)
{
    clock.start();
    // Bound here rather than in run(), so that the port is known to the
    // caller as soon as the thread exists, however late it gets to run.
    if (socket->bind(QHostAddress::AnyIPv4, 0)) {
        port = socket->localPort();
        setUdpBufferSize(int(socket->socketDescriptor()), UdpBuffer::Receive, socketBufferBytes);
        stampUdpArrivals(int(socket->socketDescriptor()));
    } else
        log.major(QStringLiteral("bind udp socket failed, e:") + socket->errorString());
    socket->moveToThread(this);
}

ReceiveThread::~ReceiveThread()
{
    stop();
    // Left over only when the thread never ran.
    delete socket;
}

void ReceiveThread::stop()
{
    running = false;
    wait();
}

void ReceiveThread::run()
{
    std::vector<char> buffer(std::size_t(udpBatchCapacity) * slotSize);
    UdpBatchDatagram batch[udpBatchCapacity];
    // Without a bound socket there is nothing to wait on; the loop only
    // waits for stop().
    while (running && port == 0)
        msleep(waitMs);
    const int descriptor = port != 0 ? int(socket->socketDescriptor()) : -1;
    while (running) {
        // Whatever has arrived is taken at once, many datagrams a call; the
        // wait for more is bounded so that stop() is noticed soon on a
        // silent socket.
        const int received = receiveUdpBatch(descriptor, buffer.data(), slotSize, udpBatchCapacity, batch, waitMs);
        qint64 bytes = 0;
        for (int i = 0; i < received; ++i) {
            const char *datagram = buffer.data() + std::size_t(i) * slotSize;
            const qint64 arrivedUs = batch[i].arrivalNs >= 0 ? batch[i].arrivalNs / 1000 : wallClockUs();
            if (counts(datagram, qMin(batch[i].size, slotSize), batch[i].address, arrivedUs))
                bytes += batch[i].size;
        }
        const qint64 nowMs = clock.elapsed();
        if (bytes > 0) {
            bytesSoFar.fetch_add(bytes, std::memory_order_relaxed);
            lastDataMs.store(nowMs, std::memory_order_relaxed);
        }
        // A socket error is taken by the call that reports it; a short pause
        // keeps a run of them from spinning the core.
        if (received < 0)
            msleep(1);
    }
    socket->close();
    delete socket;
    socket = nullptr;
}

bool ReceiveThread::counts(const char *datagram, qint64 size, quint32 from, qint64 arrivedUs)
{
    qint32 sequence = 0;
    if (peer == 0 || from != peer || !DataDatagram::read(datagram, size, &sequence)
        || !sequences.add(sequence))
        return false;
    qint64 sentUs = 0;
    if (DataDatagram::readSendTime(datagram, size, &sentUs)) {
        interarrival.add(sentUs, arrivedUs);
        if (interarrival.measured())
            jitterSoFar.store(qint64(interarrival.microseconds()), std::memory_order_relaxed);
    }
    receivedSoFar.store(sequences.received(), std::memory_order_relaxed);
    highestSoFar.store(sequences.expected() - 1, std::memory_order_relaxed);
    return true;
}
