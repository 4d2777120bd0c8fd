#include "CheckSequence.h"

#include "CheckComponents.h"
#include "PeerAddress.h"

CheckSequence::CheckSequence(CheckComponents &components, QObject *parent)
    : QObject(parent)
    , components(components)
    , currentStage(Stage::Idle)
    , measuring(false)
    , checkSerial(0)
{
    connect(&components, &CheckComponents::mSearchFinished, this, &CheckSequence::canReceiveMSearch);
    connect(&components, &CheckComponents::notifyFinished, this, &CheckSequence::canReceiveNotify);
    connect(&components, &CheckComponents::otherInstanceAnswered, this, &CheckSequence::otherInstanceAnswered);
    connect(&components, &CheckComponents::tcpProbeFinished, this, &CheckSequence::tcpConnectFinished);
    connect(&components, &CheckComponents::udpProbeFinished, this, &CheckSequence::uppConnectFinished);
    connect(&components, &CheckComponents::idleLatencyFinished, this, &CheckSequence::idleLatencyResult);
    connect(&components, &CheckComponents::bandwidthFinished, this, &CheckSequence::bandwidthResult);
    connect(&components, &CheckComponents::uploadFinished, this, &CheckSequence::uploadResult);
    connect(&components, &CheckComponents::measurementTicked, this, &CheckSequence::measurementTick);
    causeGrace.setSingleShot(true);
    causeGrace.setInterval(certainCauseGraceMs);
    connect(&causeGrace, &QTimer::timeout, this, &CheckSequence::decideByCause);
}

bool CheckSequence::isRunning() const
{
    return currentStage == Stage::Upnp || currentStage == Stage::Port || currentStage == Stage::Bandwidth;
}

PeerAddress::Checked CheckSequence::checkAddress(const QString &peerText) const
{
    return PeerAddress::check(peerText, [this] { return components.ownNetworks(); });
}

PeerAddress::Refusal CheckSequence::start(const QString &peerText)
{
    const PeerAddress::Checked peer = checkAddress(peerText);
    if (peer.refusal == PeerAddress::Refusal::None)
        start(peer);
    return peer.refusal;
}

void CheckSequence::start(const PeerAddress::Checked &peer)
{
    stageFlags = Flags{false, false, false, false, false, false};
    // A new check takes the empty path's round trips of its own.
    stopIdleLatency();
    CheckResult fresh;
    fresh.peer = peer.address;
    fresh.quick = quickChecks;
    fresh.tcpFailedPorts = lastResult.tcpFailedPorts;
    fresh.udpFailedPorts = lastResult.udpFailedPorts;
    lastResult = fresh;
    ++checkSerial;

    causeGrace.stop();
    pendingCause = TcpClients::FailureCause::None;
    probesTookMs = -1;
    probeClock.start();

    enterStage(Stage::Upnp, lastResult.upnp);
    components.startTestSearch(lastResult.peer);
    components.startWaitNotify(notifyWaitSeconds, lastResult.peer);
    startPortProbes();
}

void CheckSequence::startPortProbes()
{
    const QHostAddress peer = lastResult.peer;
    if (components.startTcpProbe(peer) < 0) {
        // The running probe's result, when it comes, counts for this check.
        stageFlags.tcpFinished = true;
        lastResult.tcpProbeRefused = true;
        const quint64 check = checkSerial;
        emit tcpProbeRefused();
        if (check != checkSerial)
            return; // a new check began while the refusal was shown
    }
    components.startUdpProbe(peer);
}

void CheckSequence::networkChanged()
{
    if (stageFlags.mSearchFinished && stageFlags.notifyFinished)
        return;
    stageFlags.mSearchFinished = true;
    stageFlags.notifyFinished = true;
    endStage(lastResult.upnp);
    lastResult.stoppedByNetworkChange = true;
    causeGrace.stop();
    currentStage = Stage::Stopped;
    emit stoppedByNetworkChange();
}

bool CheckSequence::interrupt()
{
    if (!isRunning())
        return false;
    lastResult.interruptedIn = currentStage;
    if (currentStage == Stage::Port)
        lastResult.port.durationMs = probeClock.elapsed(); // the probes began with the check
    else
        endStage(currentStage == Stage::Upnp ? lastResult.upnp : lastResult.bandwidthStage);
    stageFlags = Flags{};
    causeGrace.stop();
    stopIdleLatency();
    currentStage = Stage::Stopped;
    if (measuring || uploading) {
        components.stopMeasurement();
        measuring = uploading = false;
    }
    return true;
}

void CheckSequence::stopIdleLatency()
{
    if (!idling)
        return;
    idling = false;
    measuring = false;
    components.stopIdleLatency();
}

int CheckSequence::longestSeconds(int measurementSeconds)
{
    // The probes run beside the UPnP wait; after it, the last of them, the
    // idle round trips and each measurement's connection and greeting take
    // a few seconds more.
    const int slackSeconds = 12;
    return notifyWaitSeconds + 2 * measurementSeconds + slackSeconds;
}

void CheckSequence::enterStage(Stage stage, StageTime &time)
{
    currentStage = stage;
    time.startedAt = QDateTime::currentDateTime();
    time.durationMs = -1;
    stageClock.start();
    emit stageStarted(stage);
}

void CheckSequence::endStage(StageTime &time)
{
    time.durationMs = stageClock.elapsed();
}

void CheckSequence::canReceiveMSearch(bool receive)
{
    lastResult.mSearchReceived = receive;
    stageFlags.mSearchFinished = true;
    upnpCheckDone();
}

void CheckSequence::canReceiveNotify(bool receive)
{
    lastResult.notifyReceived = receive;
    stageFlags.notifyFinished = true;
    upnpCheckDone();
}

void CheckSequence::otherInstanceAnswered(const QHostAddress &address)
{
    if (currentStage == Stage::Upnp && !lastResult.alsoAnswered.contains(address))
        lastResult.alsoAnswered.append(address);
}

// Results act on the check only in the stage that waits for them: a late
// one (of a probe that refused a newer run, say) must not show a stage
// twice or start a second measurement.
void CheckSequence::upnpCheckDone()
{
    if (currentStage != Stage::Upnp || !stageFlags.mSearchFinished || !stageFlags.notifyFinished)
        return;
    endStage(lastResult.upnp);
    emit upnpResult(lastResult.mSearchReceived, lastResult.notifyReceived);

    enterStage(Stage::Port, lastResult.port);
    // The probes began with the check.
    lastResult.port.startedAt = lastResult.upnp.startedAt;
    portCheckDone();
}

void CheckSequence::tcpConnectFinished(QList<int>, QList<int> failedPorts, int bandwidthPort,
                                       TcpClients::FailureCause cause)
{
    stageFlags.tcpFinished = true;
    lastResult.tcpFailedPorts = failedPorts;
    lastResult.bandwidthPort = bandwidthPort;
    probeArrived();
    if (cause != TcpClients::FailureCause::None && (currentStage == Stage::Upnp || currentStage == Stage::Port)) {
        pendingCause = cause;
        causeGrace.start();
    }
    portCheckDone();
}

void CheckSequence::uppConnectFinished(QList<int>, QList<int> failedPorts)
{
    // A check decided without it has no use for it.
    if (!lastResult.udpProbed)
        return;
    stageFlags.udpFinished = true;
    lastResult.udpFailedPorts = failedPorts;
    probeArrived();
    portCheckDone();
}

void CheckSequence::probeArrived()
{
    if (stageFlags.tcpFinished && stageFlags.udpFinished && probesTookMs < 0)
        probesTookMs = probeClock.elapsed();
}

// Every TCP port failed for one cause a moment ago. Unless the peer answered
// over UPnP meanwhile, nothing later can change the verdict: the stages end
// with what they have, without the rest of the UPnP wait or the UDP probe.
void CheckSequence::decideByCause()
{
    if (currentStage != Stage::Upnp && currentStage != Stage::Port)
        return;
    if (lastResult.mSearchReceived || lastResult.notifyReceived)
        return;
    lastResult.certainCause = pendingCause;
    if (!stageFlags.udpFinished) {
        stageFlags.udpFinished = true;
        lastResult.udpProbed = false;
        probeArrived();
    }
    stageFlags.mSearchFinished = true;
    stageFlags.notifyFinished = true;
    upnpCheckDone();
    portCheckDone();
}

void CheckSequence::portCheckDone()
{
    if (currentStage != Stage::Port || !stageFlags.tcpFinished || !stageFlags.udpFinished)
        return;
    causeGrace.stop();
    lastResult.port.durationMs = probesTookMs >= 0 ? probesTookMs : probeClock.elapsed();
    emit portResult(lastResult.tcpFailedPorts, lastResult.udpFailedPorts);

    if (lastResult.bandwidthPort <= 0) {
        stageFlags.bandwidthFinished = true;
        stageFlags.uploadFinished = true;
        lastResult.bandwidth.outcome = BandwidthResult::Outcome::NoPort;
        lastResult.upload.outcome = BandwidthResult::Outcome::NoPort;
        emit noBandwidthPort();
    } else {
        enterStage(Stage::Bandwidth, lastResult.bandwidthStage);
        // A measurement of an earlier check still under way ends this stage
        // with its outcome; the tester runs one at a time. Without an echo
        // there is no round trip to take first.
        if (!measuring) {
            measuring = true;
            if (lastResult.udpFailedPorts.isEmpty()) {
                idling = true;
                components.startIdleLatency(lastResult.peer);
            } else {
                startDownload();
            }
        }
    }
    finishIfDone();
}

void CheckSequence::idleLatencyResult(const LatencyFigures &figures)
{
    if (!idling)
        return;
    idling = false;
    if (currentStage != Stage::Bandwidth || stageFlags.bandwidthFinished) {
        measuring = false;
        return;
    }
    lastResult.idleLatency = figures;
    startDownload();
}

void CheckSequence::startDownload()
{
    emit downloadStarted();
    components.setQuick(lastResult.quick);
    components.startBandwidthTest(lastResult.peer, quint16(lastResult.bandwidthPort));
}

bool CheckSequence::measurementEnded()
{
    measuring = false;
    if (currentStage != Stage::Bandwidth || stageFlags.bandwidthFinished)
        return false;
    stageFlags.bandwidthFinished = true;
    return true;
}

void CheckSequence::bandwidthResult(const BandwidthResult &result)
{
    if (!measurementEnded())
        return;
    lastResult.bandwidth = result;
    const quint64 check = checkSerial;
    if (result.measured())
        emit bandwidthMeasured(result.bitsPerSec);
    else
        emit bandwidthTestFailed();
    if (check == checkSerial && currentStage == Stage::Bandwidth)
        startUpload();
}

void CheckSequence::startUpload()
{
    emit uploadStarted();
    // An upload of an earlier check still under way ends this one with its
    // outcome, as a download does.
    if (!uploading) {
        uploading = true;
        components.setQuick(lastResult.quick);
        components.startUploadTest(lastResult.peer, quint16(lastResult.bandwidthPort));
    }
}

void CheckSequence::uploadResult(const BandwidthResult &result)
{
    uploading = false;
    if (currentStage != Stage::Bandwidth || !stageFlags.bandwidthFinished || stageFlags.uploadFinished)
        return;
    stageFlags.uploadFinished = true;
    endStage(lastResult.bandwidthStage);
    lastResult.upload = result;
    emit uploadEnded(result);
    finishIfDone();
}

void CheckSequence::measurementTick(int seconds, int lengthSeconds, double bitsPerSecond)
{
    if (currentStage != Stage::Bandwidth)
        return;
    const Direction direction = stageFlags.bandwidthFinished ? Direction::Upload : Direction::Download;
    emit measurementTicked(direction, seconds, lengthSeconds, bitsPerSecond);
}

void CheckSequence::finishIfDone()
{
    if (!stageFlags.all())
        return;
    currentStage = Stage::Idle;
    emit finished();
}
