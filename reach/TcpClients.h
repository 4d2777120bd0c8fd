#ifndef TCPCLIENTS_H
#define TCPCLIENTS_H

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// Probes the four ports of a peer's TCP test service side by side. A port
// that delivers any data is reachable; the first port whose data holds the
// service's greeting (which may come in pieces) becomes the bandwidth port.
// One connectFinished() ends every run, at the latest after
// connectTimeoutMs, and tells when every port failed for one certain cause:
// the peer refused them all (it is up, nothing listens), or no route led to
// it (no answer to ARP, an ICMP host or network unreachable).
class TcpClients : public QObject
{
    Q_OBJECT

public:
    enum class FailureCause { None, Refused, Unreachable };
    Q_ENUM(FailureCause)

    explicit TcpClients(QObject *parent = nullptr);
    ~TcpClients() override;

    // 0 when a run was started, -1 while the previous run is still in
    // progress (which then goes on untouched).
    int startConnect(const QHostAddress &peer);

    static constexpr int connectTimeoutMs = 30000;

signals:
    void connectFinished(QList<int> successPorts, QList<int> failedPorts, int bandwidthPort,
                         TcpClients::FailureCause cause);

private slots:
    void readReady();
    void socketError(QAbstractSocket::SocketError err);
    void connectTimeout();

private:
    int portOf(QTcpSocket *socket) const;
    void recordGreeting(QTcpSocket *socket, int port, bool greeted);
    void recordSuccess(int port, bool greeted);
    void recordFailure(int port, FailureCause cause);
    void recordOutcome(int port, QList<int> &outcomeList);

    int bandwidthPort;
    QList<int> pendingPorts;
    QList<int> successPorts;
    QList<int> failedPorts;
    // The cause each failed port shares with the others so far.
    FailureCause sharedCause;
    QList<QTcpSocket *> sockets;
    // What each socket delivered while its greeting was undecided.
    QList<QByteArray> received;
    QTimer connectTimer;
};

#endif
