#ifndef UDPUPLOADRECEIVER_H
#define UDPUPLOADRECEIVER_H

#include "bandwidth/UdpBandwidthServer.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;
class ReceiveThread;

// Serves the upload test, one at a time, on a connection handed over by the
// TCP test service: receives the client's data datagrams on a port of its
// own (counting only those from the client's address), names that port on
// the connection and reports once a second what arrived, so that the
// client's rate control can steer. Ends when the client says stop, closes
// the connection, stops sending or keeps it going past the time limit.
class UdpUploadReceiver : public QObject
{
    Q_OBJECT

public:
    UdpUploadReceiver();
    ~UdpUploadReceiver() override;

    // Takes the connection over and answers with the receive port; false
    // when refused (nothing taken over).
    bool startTest(QTcpSocket *connection);

    static constexpr int tickMs = 1000;
    // No data this long (from the start too) ends the test.
    static constexpr int silenceMs = 10000;
    // Most a client's commands may hold unread: the only one it sends is a
    // few bytes long.
    static constexpr int maxCommandBytes = 256;

    // Its endings are the download test's: StoppedByPeer, PeerSilent (no
    // data), ConnectionLost, TimeLimit, Busy.
signals:
    void testEnded(QString peer, UdpBandwidthServer::Ending ending, qint64 durationMs);

private slots:
    void readCommands();
    void tick();
    void timeLimit();
    void connectionError(QAbstractSocket::SocketError error);

private:
    void stopTest(UdpBandwidthServer::Ending ending);

    QTcpSocket *commandConnection = nullptr;
    ReceiveThread *receiveThread = nullptr;
    QByteArray commands;
    qint64 total = 0;
    qint64 reported = 0;
    QElapsedTimer sinceData;
    QString testedPeer;
    QElapsedTimer testClock;
    QTimer tickTimer;
    QTimer limitTimer;
};

#endif
