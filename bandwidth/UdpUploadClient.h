#ifndef UDPUPLOADCLIENT_H
#define UDPUPLOADCLIENT_H

#include "bandwidth/UdpCheckingEnd.h"
#include "bandwidth/UdpSendingSide.h"

#include <QByteArray>
#include <QTimer>

// The checking end of the upload test: measures how fast this machine
// sends UDP data to a peer that offers it. Asks for it on the peer's test
// service, then its sending side streams to the port the peer names, with
// the rate control the peer's own sender uses, steered by the peer's
// once-a-second reports of what arrived; after the same 40 seconds as a
// download it gives the settled rate. A peer that does not answer the
// request within answerMs does not offer the test.
class UdpUploadClient : public UdpCheckingEnd
{
    Q_OBJECT

public:
    UdpUploadClient();

    // From the request to the peer's answer at most; a peer that does not
    // know the request logs it and answers nothing.
    static constexpr int answerMs = 2000;
    // Before the request: the connection and the greeting.
    static constexpr int greetingMs = 6000;
    // No report for this long ends the test, failed.
    static constexpr int reportStallMs = 5000;
    // Most the peer's answers may hold unread: they are a few bytes each.
    static constexpr int maxReadBytes = 4096;

signals:
    void notOffered();

private:
    enum class State { Idle, Greeting, Asked, Sending };

    void prepare() override;
    void greetingRead(QTcpSocket *connection, bool greeted) override;
    void readAnswers(QTcpSocket *connection) override;
    void stopSide() override;
    BandwidthFigures sideFigures(qint64 durationMs) const override { return sending.figures(durationMs); }
    BandwidthFigures::EarlyEnd connectionCutShort() const override;
    void reportsMissing();
    void answerTimeout();
    void startSending(quint16 udpPort);
    void fail(const QString &why);

    State state = State::Idle;
    QTimer answerTimer;
    QByteArray received;
    UdpSendingSide sending;
};

#endif
