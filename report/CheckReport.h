#ifndef CHECKREPORT_H
#define CHECKREPORT_H

#include "WifiAir.h"
#include "WifiFacts.h"
#include "bandwidth/BandwidthResult.h"
#include "reach/LatencyFigures.h"
#include "reach/RoundTrip.h"
#include "reach/TcpClients.h"
#include "wire/PeerFacts.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What one check found, kept for the person who reads it later: both
// machines, each stage's outcome and duration, the failed ports, the
// bandwidth figures and the plain-language diagnosis. Written beside the
// log files as JSON and as readable text.
class CheckReport
{
public:
    enum class Outcome { NotRun, Passed, Failed, Stopped };

    struct Stage {
        Outcome outcome = Outcome::NotRun;
        qint64 durationMs = -1;
    };

    QDateTime time;
    QStringList localAddresses;
    QString peer;
    QString ssid;
    WifiFacts wifiAtStart;
    WifiFacts wifiAtEnd;
    // The air around this machine's link before the measurement filled
    // its channel: how busy the channel was since the check began, and
    // the networks around.
    WifiAir air;
    // Round trips through the peer's echo before the measurement and while
    // its data flowed, gathered beside the sequence; not measured (empty)
    // for a phase the check never reached.
    LatencyFigures latencyIdle;
    LatencyFigures latencyDownload;
    // What the peer told of itself, asked for beside the check.
    PeerFacts peerFacts;
    // The answered probes while the data flowed, for the chart.
    QList<RoundTrip> roundTripsDownload;
    LatencyFigures latencyUpload;
    QList<RoundTrip> roundTripsUpload;

    Stage upnp;
    Stage ports;
    Stage bandwidthStage;
    bool mSearchReceived = false;
    bool notifyReceived = false;
    // Other instances that answered during the UPnP stage, not counted.
    QStringList alsoAnswered;
    QList<int> tcpFailedPorts;
    QList<int> udpFailedPorts;
    // The check was decided before the UDP echo answered or timed out.
    bool udpProbed = true;
    // Every TCP port failed for this one cause, which decided the check.
    TcpClients::FailureCause certainCause = TcpClients::FailureCause::None;
    // Peer → this machine; the stage's outcome and the grade go by it.
    BandwidthResult bandwidth;
    // This machine → peer, measured after the download when the peer
    // offers it; a failed upload fails the stage too.
    BandwidthResult upload;
    // The program was asked to end during the check: the stage it was in
    // and those after it are Stopped.
    bool interrupted = false;
    // Filled in beside the report (Diagnosis), which reads the rest: each
    // finding's text, and its stable id at the same index.
    QStringList diagnosis;
    QStringList findingIds;
    // Where writeTo() put the report: the folder and the name without its
    // extension; empty before.
    QString savedAs;
    // The chart's file beside the report (name only); empty when none was
    // written.
    QString chartFile;

    // True when every stage ran and passed (never for an interrupted check).
    bool passed() const;

    // Draws the report's chart into the file at `path`; false when it
    // could not.
    using ChartWriter = std::function<bool(const CheckReport &report, const QString &path)>;
};

#endif
