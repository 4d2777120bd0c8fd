#ifndef SENDUDPTHREAD_H
#define SENDUDPTHREAD_H

#include "common/ModuleLog.h"
#include "BandwidthLogs.h"

#include <QByteArray>
#include <QHostAddress>
#include <QThread>

#include <atomic>

// Sends the UDP bandwidth test's datagrams in bursts, each burst due a fixed
// interval after the one before; the target rate sets burst and interval
// and may change while it runs.
class SendUdpThread : public QThread
{
    Q_OBJECT

public:
    // Logs under `log`, the serving end's module unless told.
    explicit SendUdpThread(const ModuleLog &log = ModuleLogs::udpBandwidthServer);

    // GUI thread: the target rate in bytes per second.
    void setSpeed(int bytesPerSecond);
    // Before start() only: the client's address and port. The datagrams are
    // sized to the route toward the client, so that none fragments.
    void setTarget(const QHostAddress &address, quint16 port);
    // Before start() only: the own address the datagrams leave from, the
    // one the client reached this machine at (the client counts only data
    // from there); the system's choice when null.
    void setSource(const QHostAddress &address) { sourceAddress = address; }
    // GUI thread: ends the loop and waits for it.
    void stop();

    // 1500 − 20 (IPv4 header) − 8 (UDP header): the largest datagram that an
    // Ethernet or Wi-Fi frame carries whole.
    static constexpr int maxDatagramSize = 1472;
    static constexpr int ipv4UdpOverhead = 28;
    static constexpr int burstLength = 10;
    // Bursts are never closer than this; a faster rate makes them longer.
    static constexpr int minimumIntervalMs = 1;
    // How far behind its schedule a late sender may fall; that much it
    // makes up for, anything beyond is dropped.
    static constexpr int maxLagMs = 100;
    // The send buffer asked of the kernel (which may grant less): room for
    // the longest bursts of a gigabit link while they wait for the device.
    static constexpr int socketBufferBytes = 1 << 20;

    // The datagram size for a route MTU; the largest size when it is not
    // known (0).
    static int datagramSizeFor(int pathMtu);

    struct Pacing {
        int datagrams;      // per burst
        double intervalMs;  // from the start of one burst to the next
    };
    static Pacing pacingFor(int bytesPerSecond, int datagramSize);

    int datagramSize() const { return payload.size(); }
    // The datagrams handed to the network so far; readable from any thread.
    qint64 datagramsSent() const { return sentSoFar.load(std::memory_order_relaxed); }

protected:
    void run() override;

private:
    const ModuleLog &log;
    std::atomic<bool> running;
    quint32 targetIpv4;
    bool targetIsIpv4;
    QHostAddress sourceAddress;
    QByteArray payload;
    quint16 targetPort;
    std::atomic<int> rate;
    std::atomic<qint64> sentSoFar{0};
};

#endif
