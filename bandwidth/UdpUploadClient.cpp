#include "UdpUploadClient.h"

#include "wire/ServiceProtocol.h"
#include "BandwidthLogs.h"

#include <QTcpSocket>

// The stop goes with an argument, as every message of this exchange: the
// peer reads them whole from the stream.
UdpUploadClient::UdpUploadClient()
    : UdpCheckingEnd(ModuleLogs::udpUploadClient, QStringLiteral("UDP upload test"),
                     ServiceProtocol::encode(ServiceProtocol::stopUdpBandwidthTest, 0)),
      sending(ModuleLogs::udpUploadClient, reportStallMs)
{
    answerTimer.setSingleShot(true);
    connect(&answerTimer, &QTimer::timeout, this, &UdpUploadClient::answerTimeout);
    connect(&sending, &UdpSendingSide::reportsMissing, this, &UdpUploadClient::reportsMissing);
}

void UdpUploadClient::prepare()
{
    state = State::Greeting;
    received.clear();
    answerTimer.start(greetingMs);
}

void UdpUploadClient::greetingRead(QTcpSocket *, bool)
{
    state = State::Asked;
    channel.send(ServiceProtocol::encode(ServiceProtocol::startUdpUploadTest, 0));
    log.major(QStringLiteral("Start UDP upload test!"));
    answerTimer.start(answerMs);
}

void UdpUploadClient::readAnswers(QTcpSocket *connection)
{
    while (state != State::Idle && connection->bytesAvailable() > 0) {
        received += connection->read(maxReadBytes - received.size());
        ServiceProtocol::Request message;
        while (state != State::Idle && ServiceProtocol::takeMessage(&received, &message)) {
            if (state == State::Asked && message.word == ServiceProtocol::udpUploadPort)
                startSending(quint16(message.argument));
            else if (state == State::Sending && message.word == ServiceProtocol::currentUdpBandwidth)
                sending.takeReport(message.argument);
            else if (state == State::Sending && message.word == ServiceProtocol::udpUploadJitter)
                sending.setPeerJitterUs(message.argument);
        }
        // A full buffer without a whole message never becomes one.
        if (received.size() >= maxReadBytes)
            received.clear();
    }
}

// Reports come once data has arrived: none at all tells that none did.
void UdpUploadClient::reportsMissing()
{
    if (sending.dataArrived())
        endEarly(BandwidthFigures::EarlyEnd::PeerStopped, QStringLiteral("UDP upload test failed: the peer stopped reporting"));
    else
        endEarly(BandwidthFigures::EarlyEnd::NoData, QStringLiteral("UDP upload test failed: the peer reported no data"));
}

// The peer ends the connection only when asked, or at its time limit well
// past the measurement's length: once its data arrived, it stopped.
BandwidthFigures::EarlyEnd UdpUploadClient::connectionCutShort() const
{
    return sending.dataArrived() ? BandwidthFigures::EarlyEnd::PeerStopped : BandwidthFigures::EarlyEnd::None;
}

void UdpUploadClient::answerTimeout()
{
    if (state == State::Greeting) {
        fail(QStringLiteral("no greeting"));
        return;
    }
    log.major(QStringLiteral("No answer to the UDP upload test request: not offered"));
    tearDown();
    emit notOffered();
}

void UdpUploadClient::startSending(quint16 udpPort)
{
    answerTimer.stop();
    if (udpPort == 0) {
        fail(QStringLiteral("invalid UDP port"));
        return;
    }
    state = State::Sending;
    log.major(QStringLiteral("UDP upload to port:") + QString::number(udpPort));
    sending.start(peer, udpPort, channel.connection()->localAddress());
    beginMeasuring();
}

void UdpUploadClient::fail(const QString &why)
{
    log.major(QStringLiteral("UDP upload test failed: ") + why);
    conclude();
}

void UdpUploadClient::stopSide()
{
    state = State::Idle;
    answerTimer.stop();
    sending.stop();
}
