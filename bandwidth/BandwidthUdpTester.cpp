#include "BandwidthUdpTester.h"

#include "wire/ServiceProtocol.h"
#include "BandwidthLogs.h"

#include <QTcpSocket>

BandwidthUdpTester::BandwidthUdpTester()
    : UdpCheckingEnd(ModuleLogs::bandwidthUdpTester, QStringLiteral("UDP bandwidth test"),
                     ServiceProtocol::encode(ServiceProtocol::stopUdpBandwidthTest)),
      receiving(ModuleLogs::bandwidthUdpTester, channel, {firstDataMs, stallMs}, UdpReceivingSide::Reports::Bytes)
{
    connect(&receiving, &UdpReceivingSide::dataMissing, this, &BandwidthUdpTester::dataMissing);
}

// The test's length counts from its start, the connection's set-up
// included; the reports begin a tick later, whether or not the peer has
// been asked by then. The clock starts first, so that the receiving
// side, which waits for the first data from its own start, never ends the
// test before the length it measures by has passed.
void BandwidthUdpTester::prepare()
{
    beginMeasuring();
    receiving.start(peer);
}

// The request goes out whether or not the peer greeted as it should.
void BandwidthUdpTester::greetingRead(QTcpSocket *connection, bool greeted)
{
    const QString peerPort = QString::number(connection->peerPort());
    if (greeted)
        log.major(QStringLiteral("Receive reply, port:") + peerPort);
    else
        log.major(QStringLiteral("Not Receive reply, port:") + peerPort);

    const quint16 udpPort = receiving.port();
    log.major(QStringLiteral("bandwidth socket listen port:") + QString::number(udpPort));
    if (!channel.send(ServiceProtocol::encode(ServiceProtocol::startUdpBandwidthTest, udpPort))) {
        log.major(QStringLiteral("Start UDP bandwidth test failed!"));
        connection->close();
        conclude();
        return;
    }
    log.major(QStringLiteral("Start UDP bandwidth test!"));
}

void BandwidthUdpTester::dataMissing(BandwidthFigures::EarlyEnd why)
{
    if (why == BandwidthFigures::EarlyEnd::NoData)
        endEarly(why, QStringLiteral("No UDP bandwidth data arrived, stop UDP bandwidth test"));
    else
        endEarly(why, QStringLiteral("UDP bandwidth data stopped, stop UDP bandwidth test"));
}
