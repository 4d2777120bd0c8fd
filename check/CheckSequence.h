#ifndef CHECKSEQUENCE_H
#define CHECKSEQUENCE_H

#include "PeerAddress.h"
#include "bandwidth/BandwidthResult.h"
#include "reach/LatencyFigures.h"
#include "reach/TcpClients.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class CheckComponents;

// The check that Start runs against a peer: UPnP discovery both ways, then
// the peer's TCP and UDP ports, then a bandwidth measurement. The ports are
// probed alongside the UPnP wait, but each stage is shown, in this order,
// once every result of the one before has arrived. The bandwidth stage
// first takes the round trip of the empty path through the peer's echo
// (when the echo answered), then measures the download, then the upload
// when the peer offers it. A peer that refuses
// every TCP port, or that no route leads to, decides the check at once
// (unless it answered over UPnP, which shows that the program runs there).
// Knows no widget:
// it starts the components through CheckComponents and reports every
// outcome by a signal, for a window or any other front end to show.
class CheckSequence : public QObject
{
    Q_OBJECT

public:
    enum class Stage { Idle, Upnp, Port, Bandwidth, Stopped };
    Q_ENUM(Stage)
    // The bandwidth stage measures the download, then the upload.
    enum class Direction { Download, Upload };
    Q_ENUM(Direction)

    // True while the result of that part has arrived; all true while no
    // check runs.
    struct Flags {
        bool tcpFinished = true;
        bool udpFinished = true;
        bool mSearchFinished = true;
        bool notifyFinished = true;
        bool bandwidthFinished = true;
        bool uploadFinished = true;

        bool all() const
        {
            return tcpFinished && udpFinished && mSearchFinished && notifyFinished && bandwidthFinished && uploadFinished;
        }
    };

    // When a stage began and how long it took; durationMs is -1 until it
    // has ended (or when it never ran).
    struct StageTime {
        QDateTime startedAt;
        qint64 durationMs = -1;

        bool ran() const { return startedAt.isValid(); }
    };

    // What the last check found. The failed-port lists and bandwidthPort
    // keep the last result that arrived (a refused TCP probe leaves the
    // earlier one in place); everything else starts afresh with each check.
    struct CheckResult {
        QHostAddress peer;
        bool mSearchReceived = false;
        bool notifyReceived = false;
        // Other instances that answered or announced themselves during the
        // UPnP stage, in order of arrival: not counted, only listed.
        QList<QHostAddress> alsoAnswered;
        bool tcpProbeRefused = false;
        QList<int> tcpFailedPorts;
        QList<int> udpFailedPorts;
        // Every TCP port failed for this one cause, which decided the check
        // before the UPnP wait or the UDP probe ended; None otherwise.
        TcpClients::FailureCause certainCause = TcpClients::FailureCause::None;
        // False when the check was decided before the UDP echo answered or
        // timed out: udpFailedPorts says nothing then.
        bool udpProbed = true;
        int bandwidthPort = 0;
        // The checks measured until steady rather than their whole length.
        bool quick = false;
        // Round trips through the peer's echo before the measurement; not
        // measured when the echo did not answer the probe.
        LatencyFigures idleLatency;
        // Peer → this machine (download) and this machine → peer (upload):
        // the bandwidth stage measures one after the other.
        BandwidthResult bandwidth;
        BandwidthResult upload;
        bool stoppedByNetworkChange = false;
        // The stage a check was interrupted in (interrupt()); Idle when it
        // was not.
        Stage interruptedIn = Stage::Idle;
        StageTime upnp;
        StageTime port;
        StageTime bandwidthStage;

        bool upnpPassed() const { return mSearchReceived && notifyReceived; }
        bool portsPassed() const { return tcpFailedPorts.isEmpty() && udpFailedPorts.isEmpty() && udpProbed; }
        bool interrupted() const { return interruptedIn != Stage::Idle; }
    };

    explicit CheckSequence(CheckComponents &components, QObject *parent = nullptr);

    // Starts a check against the peer typed as `peerText`, also while an
    // earlier one runs (whose pending results then count for the new one).
    // Refuses, without starting, what PeerAddress says cannot be a peer
    // (this machine's networks looked up afresh), and any peer while this
    // machine has no IPv4 address; None when it started.
    PeerAddress::Refusal start(const QString &peerText);
    // Reads `peerText` as start() would, this machine's networks looked up
    // afresh, without starting anything.
    PeerAddress::Checked checkAddress(const QString &peerText) const;
    // Starts a check against a peer that PeerAddress::check accepted a
    // moment ago (the terminal reads its address before any service starts).
    void start(const PeerAddress::Checked &peer);
    // The checks started from now on measure each direction until its rate
    // is steady (8 to 40 s), or (the default) its whole length.
    void setQuick(bool on) { quickChecks = on; }
    bool quick() const { return quickChecks; }

    // The UPnP components were replaced: a check waiting for their results
    // would wait forever, so it stops.
    void networkChanged();
    // The program is asked to end, or the user stops the check, while it
    // runs: the check stops where it is, its current stage timed up to now
    // and marked interrupted in the result; a measurement under way ends at
    // once, other results still owed are ignored. False when no check ran.
    bool interrupt();

    Stage stage() const { return currentStage; }
    bool isRunning() const;
    Flags partsDone() const { return stageFlags; }
    const CheckResult &result() const { return lastResult; }

    static constexpr int notifyWaitSeconds = 30;
    // After every TCP port failed for a certain cause, how long a UPnP
    // answer from the peer may still come and show that the program runs
    // there after all (a firewall rejecting the ports).
    static constexpr int certainCauseGraceMs = 2000;
    // How long a whole check takes at most, with measurements of
    // `measurementSeconds` each way: the UPnP wait, the port probes' last
    // seconds and both directions' measurements with their start.
    static int longestSeconds(int measurementSeconds);

signals:
    void stageStarted(CheckSequence::Stage stage);
    void upnpResult(bool mSearchReceived, bool notifyReceived);
    // Connected directly, a slot may hold it (a modal box): the sequence
    // goes on with the UDP probe once the slot returns.
    void tcpProbeRefused();
    void portResult(QList<int> tcpFailedPorts, QList<int> udpFailedPorts);
    // The round trips of the empty path are in; the download begins.
    void downloadStarted();
    void bandwidthMeasured(double bitsPerSec);
    void bandwidthTestFailed();
    // The download has ended and the upload begins, in the same stage.
    void uploadStarted();
    void uploadEnded(const BandwidthResult &result);
    // Once a second while this check measures: the seconds measured of the
    // direction's length and the last second's rate.
    void measurementTicked(CheckSequence::Direction direction, int seconds, int lengthSeconds, double bitsPerSecond);
    void noBandwidthPort();
    void stoppedByNetworkChange();
    // Every result of the check is in.
    void finished();

private slots:
    void canReceiveMSearch(bool receive);
    void canReceiveNotify(bool receive);
    void otherInstanceAnswered(const QHostAddress &address);
    void tcpConnectFinished(QList<int> successPorts, QList<int> failedPorts, int bandwidthPort,
                            TcpClients::FailureCause cause);
    void uppConnectFinished(QList<int> successPorts, QList<int> failedPorts);
    void idleLatencyResult(const LatencyFigures &figures);
    void bandwidthResult(const BandwidthResult &result);
    void uploadResult(const BandwidthResult &result);
    void measurementTick(int seconds, int lengthSeconds, double bitsPerSecond);

private:
    void startPortProbes();
    void decideByCause();
    void probeArrived();
    void upnpCheckDone();
    void portCheckDone();
    void finishIfDone();
    void enterStage(Stage stage, StageTime &time);
    void endStage(StageTime &time);
    bool measurementEnded();
    void startDownload();
    void startUpload();
    void stopIdleLatency();

    CheckComponents &components;
    Stage currentStage;
    Flags stageFlags;
    CheckResult lastResult;
    QElapsedTimer stageClock;
    // Since the check began: the ports are probed from then on.
    QElapsedTimer probeClock;
    qint64 probesTookMs = -1;
    TcpClients::FailureCause pendingCause = TcpClients::FailureCause::None;
    QTimer causeGrace;
    // A measurement is under way, its idle round trips first; the tester
    // takes one at a time.
    bool measuring;
    bool idling = false;
    bool uploading = false;
    bool quickChecks = false;
    // Counts the checks started, so that one can tell it was superseded.
    quint64 checkSerial;
};

#endif
