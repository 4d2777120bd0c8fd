#ifndef SCRIPTEDUDPBANDWIDTHPEER_H
#define SCRIPTEDUDPBANDWIDTHPEER_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

class QTcpSocket;

// A stand-in for a peer's UDP bandwidth service, honest or not: greets
// (whole or in pieces), takes the start request, sends a fixed list of
// datagrams to the requested port, then numbered data for a while if
// asked, and records the client's reports. Call listen() inside the host's
// NetLab scope.
class ScriptedUdpBandwidthPeer : public QObject
{
    Q_OBJECT

public:
    bool listen(quint16 port);

    // Written one piece every pieceIntervalMs.
    QList<QByteArray> greetingPieces;
    static constexpr int pieceIntervalMs = 20;
    // Bytes that are no command, written without end after the greeting
    // while the connection takes them.
    bool junkAfterGreeting = false;
    // Sent once the start request has arrived, and sendDelayMs more.
    QList<QByteArray> datagrams;
    int sendDelayMs = 0;
    // After the list: data datagrams numbered on from it, until this long
    // after the start request.
    int streamMs = 0;
    // Closes the connection once the reports add up to this many bytes.
    qint64 closeWhenReported = -1;

    // A data datagram of `size` bytes carrying `sequence`.
    static QByteArray dataDatagram(qint32 sequence, int size);

    int requestedPort = -1;
    int startRequests = 0;
    qint64 junkWritten = 0;
    qint64 sent = 0;  // bytes of the datagrams sent
    QList<qint32> reports;
    bool stopReceived = false;

private:
    void accept();
    void greetSome();
    void writeJunk();
    void readCommands();
    void sendSome();

    QTcpServer server;
    QUdpSocket udp;
    QTcpSocket *connection = nullptr;
    QByteArray pending;
    QTimer greetTimer;
    QTimer sendTimer;
    QElapsedTimer sinceStart;
    int next = 0;
    int nextPiece = 0;
    qint32 nextStreamed = 0;
};

#endif
