#include "ReportComposer.h"

#include <utility>

namespace {
using Outcome = CheckReport::Outcome;

CheckReport::Stage stageOf(const CheckSequence::StageTime &time, bool passed)
{
    if (!time.ran() || time.durationMs < 0)
        return {CheckReport::Outcome::NotRun, time.durationMs};
    return {passed ? CheckReport::Outcome::Passed : CheckReport::Outcome::Failed, time.durationMs};
}
}

CheckReport ReportComposer::compose(const CheckSequence::CheckResult &result, const HostFacts &host)
{
    return compose(result, host, CheckReport());
}

CheckReport ReportComposer::compose(const CheckSequence::CheckResult &result, const HostFacts &host,
                                    const CheckReport &gathered)
{
    CheckReport r = gathered;
    r.time = result.upnp.startedAt.isValid() ? result.upnp.startedAt : QDateTime::currentDateTime();
    r.localAddresses = host.localAddresses;
    r.ssid = host.ssid;
    r.wifiAtStart = host.wifiAtStart;
    r.wifiAtEnd = host.wifiAtEnd;
    r.peer = result.peer.toString();

    r.mSearchReceived = result.mSearchReceived;
    r.notifyReceived = result.notifyReceived;
    for (const QHostAddress &other : result.alsoAnswered)
        r.alsoAnswered.append(other.toString());
    r.upnp = result.stoppedByNetworkChange ? CheckReport::Stage{Outcome::Stopped, -1} : stageOf(result.upnp, result.upnpPassed());
    r.ports = stageOf(result.port, result.portsPassed());
    if (r.ports.outcome != Outcome::NotRun) {
        r.tcpFailedPorts = result.tcpFailedPorts;
        r.udpFailedPorts = result.udpFailedPorts;
        r.udpProbed = result.udpProbed;
        if (!r.udpProbed)
            r.udpFailedPorts.clear(); // an earlier check's
        r.certainCause = result.certainCause;
    }

    r.latencyIdle = result.idleLatency;
    r.bandwidth = result.bandwidth;
    r.upload = result.upload;
    const bool ran = r.bandwidth.outcome != BandwidthResult::Outcome::NotRun;
    const bool passed = r.bandwidth.measured() && r.upload.outcome != BandwidthResult::Outcome::Failed;
    const Outcome outcome = !ran ? Outcome::NotRun : passed ? Outcome::Passed : Outcome::Failed;
    r.bandwidthStage = CheckReport::Stage{outcome, result.bandwidthStage.durationMs};
    if (!r.upload.measured() && r.upload.outcome != BandwidthResult::Outcome::Failed) {
        r.latencyUpload = LatencyFigures();
        r.roundTripsUpload.clear();
    }

    r.interrupted = result.interrupted();
    if (r.interrupted) {
        // What ended before the interruption stands; the rest never ended.
        const std::pair<CheckSequence::Stage, CheckReport::Stage *> order[] = {{CheckSequence::Stage::Upnp, &r.upnp},
                                                                  {CheckSequence::Stage::Port, &r.ports},
                                                                  {CheckSequence::Stage::Bandwidth, &r.bandwidthStage}};
        for (const auto &[stage, reported] : order) {
            if (int(stage) >= int(result.interruptedIn))
                reported->outcome = Outcome::Stopped;
        }
        if (r.ports.outcome == Outcome::Stopped) {
            r.tcpFailedPorts.clear();
            r.udpFailedPorts.clear();
        }
    }
    return r;
}

