#ifndef RECEIVETHREAD_H
#define RECEIVETHREAD_H

#include <QThread>

#include <atomic>

class QUdpSocket;

// Receives the UDP bandwidth test's datagrams on a port of its own and
// counts them. Bytes go to the GUI thread in queued signals, at most one per
// reportIntervalMs; the datagram counts are read once the thread has ended.
class ReceiveThread : public QThread
{
    Q_OBJECT

public:
    ReceiveThread();
    // Stops the loop first.
    ~ReceiveThread() override;

    // The port datagrams are to be sent to; 0 when none could be bound.
    quint16 localPort() const { return port; }

    // GUI thread: ends the loop and waits for it.
    void stop();

    // What the data datagrams' sequence numbers showed. Read only after
    // stop(), when the thread no longer writes them.
    struct Counts {
        qint64 received = 0;    // data datagrams
        qint64 outOfOrder = 0;  // arrived after a higher sequence number
        qint32 highest = -1;    // highest sequence number seen
    };
    Counts counts() const { return sequenceCounts; }
    // The received count and the highest sequence number so far, readable
    // from the GUI thread while the loop runs (each on its own).
    Counts progress() const { return Counts{receivedSoFar.load(), 0, highestSoFar.load()}; }

    static constexpr int bufferSize = 262144;
    // Longest wait for datagrams before the running flag is checked again.
    static constexpr int waitMs = 20;
    // Datagrams read before the loop looks at the clock and the running
    // flag again, so that a socket that never runs dry still reports.
    static constexpr int maxBatch = 256;
    static constexpr int reportIntervalMs = waitMs;

signals:
    // Bytes received since the previous report.
    void getDataSize(qint64 bytes);

protected:
    void run() override;

private:
    void count(const char *datagram, qint64 size);

    QUdpSocket *socket;
    std::atomic<bool> running;
    quint16 port;
    Counts sequenceCounts;
    std::atomic<qint64> receivedSoFar{0};
    std::atomic<qint32> highestSoFar{-1};
};

#endif
