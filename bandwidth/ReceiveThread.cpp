#include "ReceiveThread.h"

#include "common/ModuleLog.h"
#include "wire/DataDatagram.h"

#include <UdpBatch.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <vector>

namespace {
quint32 ipv4Of(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? ipv4 : 0;
}
}

ReceiveThread::ReceiveThread(const QHostAddress &peer, const ModuleLog &log)
    : peer(ipv4Of(peer)),
      log(log),
      socket(new QUdpSocket),
      running(true),
      port(0)
{
    // Bound here rather than in run(), so that the port is known to the
    // caller as soon as the thread exists, however late it gets to run.
    if (socket->bind(QHostAddress::AnyIPv4, 0)) {
        port = socket->localPort();
        setUdpBufferSize(int(socket->socketDescriptor()), UdpBuffer::Receive, socketBufferBytes);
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
    clock.start();
    // Without a bound socket there is nothing to wait on; the loop only
    // waits for stop().
    while (running && port == 0)
        msleep(waitMs);
    const int descriptor = port != 0 ? int(socket->socketDescriptor()) : -1;
    // Bytes go out at most once per reportIntervalMs: at low rates a signal
    // per batch would wake the GUI thread for every datagram.
    qint64 unreported = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    while (running) {
        // Whatever has arrived is taken at once, many datagrams a call; the
        // wait for more is bounded so that stop() is noticed soon on a
        // silent socket.
        const int received = receiveUdpBatch(descriptor, buffer.data(), slotSize, udpBatchCapacity, batch, waitMs);
        for (int i = 0; i < received; ++i) {
            const char *datagram = buffer.data() + std::size_t(i) * slotSize;
            if (counts(datagram, qMin(batch[i].size, slotSize), batch[i].address))
                unreported += batch[i].size;
        }
        // A socket error is taken by the call that reports it; a short pause
        // keeps a run of them from spinning the core.
        if (received < 0)
            msleep(1);
        if (unreported > 0 && sinceReport.elapsed() >= reportIntervalMs) {
            emit getDataSize(unreported);
            unreported = 0;
            sinceReport.restart();
        }
    }
    // Posted before stop() returns, so the caller still gets them.
    if (unreported > 0)
        emit getDataSize(unreported);
    socket->close();
    delete socket;
    socket = nullptr;
}

bool ReceiveThread::counts(const char *datagram, qint64 size, quint32 from)
{
    qint32 sequence = 0;
    if (peer == 0 || from != peer || !DataDatagram::read(datagram, size, &sequence)
        || !sequences.add(sequence))
        return false;
    qint64 sentUs = 0;
    if (DataDatagram::readSendTime(datagram, size, &sentUs)) {
        interarrival.add(sentUs, clock.nsecsElapsed() / 1000);
        if (interarrival.measured())
            jitterSoFar.store(qint64(interarrival.microseconds()), std::memory_order_relaxed);
    }
    receivedSoFar.store(sequences.received(), std::memory_order_relaxed);
    highestSoFar.store(sequences.expected() - 1, std::memory_order_relaxed);
    return true;
}
