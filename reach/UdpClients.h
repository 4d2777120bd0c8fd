#ifndef UDPCLIENTS_H
#define UDPCLIENTS_H

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

class QUdpSocket;

// Probes a peer's UDP echo service: from each of this machine's IPv4
// addresses it sends a probe once a second and reports the echo port
// reachable on the first echo from the peer, or unreachable after
// probeTicks ticks without one.
class UdpClients : public QObject
{
    Q_OBJECT

public:
    static constexpr int probeIntervalMs = 1000;
    static constexpr int probeTicks = 20;
    static constexpr int bindAttempts = 21;

    explicit UdpClients(QObject *parent = nullptr);
    ~UdpClients() override;

    // Starts a run; a run in progress is dropped and started afresh.
    void startConnect(const QHostAddress &peer);

signals:
    void connectFinished(QList<int> successPorts, QList<int> failedPorts);

private slots:
    void dataRead();
    void timeOut();

private:
    void bindToAddress(QUdpSocket *socket, const QHostAddress &address);
    void sendProbes();
    void releaseSockets();
    bool isEcho(QUdpSocket *socket);

    QList<QUdpSocket *> sockets;
    QTimer resendTimer;
    int triesLeft;
    QHostAddress peer;
};

#endif
