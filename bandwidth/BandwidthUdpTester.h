#ifndef BANDWIDTHUDPTESTER_H
#define BANDWIDTHUDPTESTER_H

#include "bandwidth/UdpCheckingEnd.h"
#include "bandwidth/UdpReceivingSide.h"

// Measures how fast this machine receives UDP data from a peer's test
// service (the download): asks the peer to stream datagrams to the port of
// its receiving side, which reports what arrived once a second so the peer
// can adapt its rate, and after 40 seconds gives the rate the samples
// settled at (SettledRate).
class BandwidthUdpTester : public UdpCheckingEnd
{
    Q_OBJECT

public:
    BandwidthUdpTester();

    // No data datagram this long after the start ends the test, failed:
    // the data is blocked on its way.
    static constexpr int firstDataMs = 6000;
    // Data that stops for this long ends the test, failed: the peer stopped
    // sending. Even the lowest rate sends a burst twice a second.
    static constexpr int stallMs = 5000;

private:
    void prepare() override;
    void greetingRead(QTcpSocket *connection, bool greeted) override;
    void measuringTick() override;
    void holdSender(int bytesPerSecond) override;
    void stopSide() override { receiving.stop(); }
    BandwidthFigures sideFigures(qint64 durationMs) const override { return receiving.figures(durationMs); }
    void dataMissing(BandwidthFigures::EarlyEnd why);

    UdpReceivingSide receiving;
};

#endif
