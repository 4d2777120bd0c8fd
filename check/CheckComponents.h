#ifndef CHECKCOMPONENTS_H
#define CHECKCOMPONENTS_H

#include "bandwidth/BandwidthResult.h"
#include "reach/LatencyFigures.h"
#include "reach/TcpClients.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QObject>

// What the check sequence needs of the network components: one call to
// start each part of a check, and one signal per outcome. The program's
// components stand behind it (ProgramServices); tests put fakes there.
class CheckComponents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The machine's own IPv4 addresses with their networks, looked up
    // afresh.
    virtual QList<QNetworkAddressEntry> ownNetworks() const = 0;

    // A test M-SEARCH for `peer`: mSearchFinished() follows once, true
    // only for the peer's own answer.
    virtual void startTestSearch(const QHostAddress &peer) = 0;
    // A wait for `peer`'s NOTIFY: notifyFinished() follows once.
    virtual void startWaitNotify(int seconds, const QHostAddress &peer) = 0;
    // 0 when the TCP probe started (tcpProbeFinished() follows once), -1
    // while the previous probe still runs.
    virtual int startTcpProbe(const QHostAddress &peer) = 0;
    // A UDP probe, started afresh if one runs: udpProbeFinished() follows.
    virtual void startUdpProbe(const QHostAddress &peer) = 0;
    // Round trips through the peer's echo before any load:
    // idleLatencyFinished() follows once, unless a new one starts first.
    virtual void startIdleLatency(const QHostAddress &peer) = 0;
    // Ends one under way, without its signal.
    virtual void stopIdleLatency() = 0;
    // The measurements that follow end once their rate is steady (quick),
    // or run their whole length.
    virtual void setQuick(bool quick) = 0;
    // A bandwidth measurement: bandwidthFinished() follows once, Measured
    // or Failed.
    virtual void startBandwidthTest(const QHostAddress &peer, quint16 port) = 0;
    // A measurement of this machine's sending to the peer: uploadFinished()
    // follows once, Measured, Failed or NotOffered.
    virtual void startUploadTest(const QHostAddress &peer, quint16 port) = 0;
    // Ends the measurement under way, either direction, at once: its
    // outcome never comes.
    virtual void stopMeasurement() = 0;

signals:
    void mSearchFinished(bool received);
    void notifyFinished(bool received);
    // Another instance than the peer answered the search or announced
    // itself during the UPnP part (possibly more than once).
    void otherInstanceAnswered(QHostAddress address);
    // `cause`: every port failed for this one reason (else None).
    void tcpProbeFinished(QList<int> successPorts, QList<int> failedPorts, int bandwidthPort,
                          TcpClients::FailureCause cause);
    void udpProbeFinished(QList<int> successPorts, QList<int> failedPorts);
    void idleLatencyFinished(const LatencyFigures &figures);
    void bandwidthFinished(const BandwidthResult &result);
    void uploadFinished(const BandwidthResult &result);
    // Once a second while a measurement runs, either direction: the seconds
    // measured of its length and the last second's rate.
    void measurementTicked(int seconds, int lengthSeconds, double bitsPerSecond);
};

#endif
