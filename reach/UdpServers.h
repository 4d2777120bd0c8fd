#ifndef UDPSERVERS_H
#define UDPSERVERS_H

#include "common/AnswerGate.h"
#include "common/LogThrottle.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QUdpSocket;

// The UDP echo service that a peer's UdpClients probes: every datagram
// received on echoPort is answered at its source address and port, from the
// address it was sent to, unless it comes from a port that could answer
// back, from outside the directly connected subnets, or beyond the answer
// budget. A round-trip probe (EchoProbe) gets its answer, with the probe's
// token; anything else, whatever it holds, echoDatagram.
class UdpServers : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 echoPort = 6970;
    // The probe datagram and the echo reply alike.
    static const QByteArray echoDatagram;

    explicit UdpServers(QObject *parent = nullptr);
    ~UdpServers() override;

    // True when the echo port could be bound on the IPv4 any-address.
    bool startListen();
    void stopListen();

    // The answer to one datagram.
    static QByteArray answerTo(const QByteArray &datagram);

signals:
    // A probe from `peer` was answered; once per datagram.
    void probeAnswered(QString peer);

private slots:
    void readNewConnection();

private:
    static constexpr quint16 firstUnprivilegedPort = 1024;
    static bool mightEchoBack(quint16 senderPort);
    // Datagrams answered per turn of the event loop.
    static constexpr int maxDatagramsPerTurn = 64;
    // More than any probe holds; the rest of a longer datagram is not read.
    static constexpr qint64 maxReadSize = 64;
    // A check probes once a second.
    static constexpr AnswerGate::Limits answerLimits{50, 20, 5, 5};

    QUdpSocket *socket;
    AnswerGate gate;
    LogThrottle echoLines;
};

#endif
