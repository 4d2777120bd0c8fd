#ifndef UDPUPLOADSERVER_H
#define UDPUPLOADSERVER_H

#include "bandwidth/UdpReceivingSide.h"
#include "bandwidth/UdpServingEnd.h"

#include <QByteArray>
#include <QTimer>

// Serves the upload test: names the port of its receiving side on the
// handed-over connection, which counts the client's data datagrams (only
// those from the client's address) and reports once a second what arrived,
// so that the client's rate control can steer. Ends when the client says
// stop, closes the connection, stops sending for silenceMs or keeps it
// going past the time limit.
class UdpUploadServer : public UdpServingEnd
{
    Q_OBJECT

public:
    UdpUploadServer();

    // Takes the connection over and answers with the receive port; false
    // when refused (nothing taken over).
    bool startTest(QTcpSocket *connection);

    // No data this long (from the start too) ends the test.
    static constexpr int silenceMs = 10000;
    // Most a client's commands may hold unread: the only one it sends is a
    // few bytes long.
    static constexpr int maxCommandBytes = 256;

private:
    void readCommands(QTcpSocket *connection) override;
    void stopSide() override;
    qint64 dataBytes() const override { return receiving.bytesReceived(); }

    QByteArray commands;
    QTimer tickTimer;
    UdpReceivingSide receiving;
};

#endif
