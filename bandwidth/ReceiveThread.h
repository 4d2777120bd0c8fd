#ifndef RECEIVETHREAD_H
#define RECEIVETHREAD_H

#include "bandwidth/InterarrivalJitter.h"
#include "bandwidth/SequenceTally.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>

#include <atomic>

class ModuleLog;
class QUdpSocket;

// Receives the UDP bandwidth test's datagrams on a port of its own and
// counts the data datagrams the peer sent: anything else reaching the port
// (from another address, without the data marker, too short, or a number
// already counted or outside the stream) is read and dropped. What it
// counted so far is read from the GUI thread when it needs it (progress()),
// so the loop never wakes that thread; the sequence tally and the jitter
// are read once the thread has ended.
class ReceiveThread : public QThread
{
    Q_OBJECT

public:
    // Counts only datagrams from `peer`; logs under `log`.
    ReceiveThread(const QHostAddress &peer, const ModuleLog &log);
    // Stops the loop first.
    ~ReceiveThread() override;

    // The port datagrams are to be sent to; 0 when none could be bound.
    quint16 localPort() const { return port; }

    // GUI thread: ends the loop and waits for it.
    void stop();

    // What the data datagrams' sequence numbers showed. Read only after
    // stop(), when the thread no longer writes it.
    const SequenceTally &tally() const { return sequences; }
    // The counted datagrams' jitter, from their send times; read only
    // after stop(). Not measured when the sender stamps none.
    const InterarrivalJitter &jitter() const { return interarrival; }
    // The jitter so far in microseconds, readable while the loop runs; -1
    // while not measured.
    qint64 jitterSoFarUs() const { return jitterSoFar.load(std::memory_order_relaxed); }
    // What the loop counted so far, readable from the GUI thread while it
    // runs (each field on its own): the data datagrams, the highest sequence
    // number, their bytes, and when the last of them was taken, in
    // milliseconds since the thread was made (-1 before the first).
    struct Progress {
        qint64 received = 0;
        qint64 highest = -1;
        qint64 bytes = 0;
        qint64 lastDataMs = -1;
    };
    Progress progress() const
    {
        return Progress{receivedSoFar.load(std::memory_order_relaxed), highestSoFar.load(std::memory_order_relaxed),
                        bytesSoFar.load(std::memory_order_relaxed), lastDataMs.load(std::memory_order_relaxed)};
    }
    // Milliseconds since the thread was made, on the clock of lastDataMs.
    qint64 sinceStartMs() const { return clock.elapsed(); }

    // Room for one datagram as the senders size them (at most an Ethernet
    // frame's payload); the bytes of a longer one still count in full.
    static constexpr int slotSize = 2048;
    // The receive buffer asked of the kernel (which may grant less): a few
    // milliseconds of a gigabit link, for the moments the thread waits for
    // a core.
    static constexpr int socketBufferBytes = 2 << 20;
    // Longest wait for datagrams before the running flag is checked again.
    static constexpr int waitMs = 20;

protected:
    void run() override;

private:
    // Counts a datagram that arrived at `arrivedUs` on the receiving clock.
    bool counts(const char *datagram, qint64 size, quint32 from, qint64 arrivedUs);

    // The peer's IPv4 address; 0 (no sender has it) when it has none.
    const quint32 peer;
    const ModuleLog &log;
    QUdpSocket *socket;
    std::atomic<bool> running;
    quint16 port;
    SequenceTally sequences;
    InterarrivalJitter interarrival;
    QElapsedTimer clock;
    std::atomic<qint64> jitterSoFar{-1};
    std::atomic<qint64> receivedSoFar{0};
    std::atomic<qint64> highestSoFar{-1};
    std::atomic<qint64> bytesSoFar{0};
    std::atomic<qint64> lastDataMs{-1};
};

#endif
