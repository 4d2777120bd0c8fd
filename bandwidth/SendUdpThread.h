#ifndef SENDUDPTHREAD_H
#define SENDUDPTHREAD_H

#include <QByteArray>
#include <QHostAddress>
#include <QThread>

#include <atomic>

// Sends the UDP bandwidth test's datagrams in bursts of ten with a pause
// after each burst; the pause sets the rate and may change while it runs.
class SendUdpThread : public QThread
{
    Q_OBJECT

public:
    SendUdpThread();

    // GUI thread: the pause for a target rate in bytes per second.
    void setSpeed(int bytesPerSecond);
    // Before start() only.
    void setTarget(const QHostAddress &address, quint16 port);
    // GUI thread: ends the loop and waits for it.
    void stop();

    static constexpr int datagramSize = 1500;
    static constexpr int burstLength = 10;
    static constexpr int burstBytes = datagramSize * burstLength;

    // Milliseconds a burst may take at a rate, and the whole-millisecond
    // pause (at least 1) that is slept after each burst.
    static double millisecondsPerBurst(int bytesPerSecond);
    static int pauseFor(int bytesPerSecond);

protected:
    void run() override;

private:
    std::atomic<bool> running;
    QHostAddress targetAddress;
    QByteArray payload;
    quint16 targetPort;
    std::atomic<int> pause;
};

#endif
