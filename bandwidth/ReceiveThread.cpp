#include "ReceiveThread.h"

#include "common/ModuleLog.h"
#include "wire/DataDatagram.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <vector>

ReceiveThread::ReceiveThread(const QHostAddress &peer)
    : peer(peer),
      socket(new QUdpSocket),
      running(true),
      port(0)
{
    // Bound here rather than in run(), so that the port is known to the
    // caller as soon as the thread exists, however late it gets to run.
    if (socket->bind(QHostAddress::AnyIPv4, 0))
        port = socket->localPort();
    else
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("bind udp socket failed, e:") + socket->errorString());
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
    std::vector<char> buffer(bufferSize);
    clock.start();
    QHostAddress from;
    // Without a bound socket there is nothing to wait on; the loop only
    // waits for stop().
    while (running && port == 0)
        msleep(waitMs);
    // Bytes go out at most once per reportIntervalMs: at low rates a signal
    // per drain would wake the GUI thread for every datagram.
    qint64 unreported = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    while (running) {
        // Everything that has arrived is read before the next wait, so a
        // burst never waits behind the time-out; the wait itself is bounded
        // so that stop() is noticed soon on a silent socket.
        int batch = 0;
        while (running && batch < maxBatch && socket->hasPendingDatagrams()) {
            const qint64 size = socket->readDatagram(buffer.data(), bufferSize, &from);
            if (size > 0 && counts(buffer.data(), size, from))
                unreported += size;
            ++batch;
        }
        if (unreported > 0 && sinceReport.elapsed() >= reportIntervalMs) {
            emit getDataSize(unreported);
            unreported = 0;
            sinceReport.restart();
        }
        if (batch < maxBatch)
            socket->waitForReadyRead(waitMs);
    }
    // Posted before stop() returns, so the caller still gets them.
    if (unreported > 0)
        emit getDataSize(unreported);
    socket->close();
    delete socket;
    socket = nullptr;
}

bool ReceiveThread::counts(const char *datagram, qint64 size, const QHostAddress &from)
{
    qint32 sequence = 0;
    if (!from.isEqual(peer, QHostAddress::TolerantConversion) || !DataDatagram::read(datagram, size, &sequence)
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
