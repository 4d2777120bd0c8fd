#ifndef SCRIPTEDUDPBANDWIDTHPEER_H
#define SCRIPTEDUDPBANDWIDTHPEER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

class QTcpSocket;

// A stand-in for a peer's UDP bandwidth service: greets, takes the start
// request, sends a fixed list of datagrams to the requested port and
// records the client's reports. Call listen() inside the host's NetLab
// scope.
class ScriptedUdpBandwidthPeer : public QObject
{
    Q_OBJECT

public:
    bool listen(quint16 port);

    // Sent once the start request has arrived.
    QList<QByteArray> datagrams;
    // Closes the connection once the reports add up to every byte sent.
    bool closeWhenAllReported = false;

    // A data datagram of `size` bytes carrying `sequence`.
    static QByteArray dataDatagram(qint32 sequence, int size);

    int requestedPort = -1;
    qint64 sent = 0;  // bytes of the datagrams sent
    QList<qint32> reports;
    bool stopReceived = false;

private:
    void accept();
    void readCommands();
    void sendSome();

    QTcpServer server;
    QUdpSocket udp;
    QTcpSocket *connection = nullptr;
    QByteArray pending;
    QTimer sendTimer;
    int next = 0;
};

#endif
