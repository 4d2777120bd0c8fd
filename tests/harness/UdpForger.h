#ifndef UDPFORGER_H
#define UDPFORGER_H

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// A third host on a shared medium (see NetLab::shareMedium) that watches
// the UDP datagrams toward one address and port and answers each as if
// from there: its answers carry the watched destination as their source.
// It reads only where the datagrams go and come from, never what they
// hold, as a station on an encrypted radio link can. Bounded: it answers
// at most maxAnswers datagrams and stops with its owner.
class UdpForger
{
public:
    // What the forged answer to a datagram holds.
    using Answer = std::function<QByteArray()>;

    // Starts watching inside host `host` of `lab` (on its link-0 interface)
    // for datagrams to `address`:`port`.
    UdpForger(class NetLab &lab, int host, const QString &address, quint16 port, Answer answer,
              int maxAnswers = 1000);
    ~UdpForger();
    UdpForger(const UdpForger &) = delete;
    UdpForger &operator=(const UdpForger &) = delete;

    bool isWatching() const { return watching; }
    int answers() const { return answered; }

    // One UDP datagram with a source of the caller's choice, sent from the
    // calling thread's network namespace; false when it could not be sent.
    static bool send(const QString &fromAddress, quint16 fromPort, const QString &toAddress, quint16 toPort,
                     const QByteArray &payload);

private:
    void watch(int packetSocket);

    const QString address;
    const quint16 port;
    const Answer answer;
    const int maxAnswers;
    std::atomic<bool> watching{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> answered{0};
    std::thread thread;
};

#endif
