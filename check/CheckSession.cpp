#include "CheckSession.h"

#include "HostFacts.h"
#include "ReportComposer.h"
#include "report/Diagnosis.h"
#include "report/LogFolder.h"
#include "wire/ServiceProtocol.h"
#include "report/ReportFiles.h"

namespace {
const char *const unlistenedPortLine = "Can not listen TCP port:";
const char *const otherInstanceLine = "Another instance of this program runs here and serves the peer's tests.";
}

namespace {
// Idle while the other stages run, then under the measurement's load: few
// enough that, with the port probe's one a second, the peer's echo answers
// every one (it answers a source about five times a second) and its log
// stays small.
const int idleProbesPerSecond = 3;
const int idleProbes = 20;
const int loadedProbesPerSecond = 3;
}

CheckSession::CheckSession(const QString &reportFolder, const ServiceSettings &settings, QObject *parent)
    : QObject(parent)
    , folder(reportFolder)
    , services(settings)
    , checks(services)
{
    connect(&factsQuery, &PeerFactsQuery::finished, this, [this](const PeerFacts &facts) { running.peerFacts = facts; });
    connect(&watch, &NetworkWatch::changed, this, &CheckSession::renewForNetwork);
    connect(&services, &ProgramServices::peerMeasurementStarted, this, &CheckSession::peerMeasurementStarted);
    connect(&services, &ProgramServices::peerMeasurementEnded, this, &CheckSession::peerMeasurementEnded);
    connect(&services, &ProgramServices::testServed, this, &CheckSession::testServed);
    connect(&services, &ProgramServices::instanceSeen, this, &CheckSession::instanceSeen);
    connect(&checks, &CheckSequence::finished, this, &CheckSession::reportCheck);
    connect(&checks, &CheckSequence::stageStarted, this, &CheckSession::noteStage);
    connect(&checks, &CheckSequence::uploadStarted, this,
            [this] { startLatencyPhase(LatencyPhase::Upload, loadedProbesPerSecond); });
    connect(&portHolder, &TestPortHolder::decided, this, &CheckSession::listeningDecided);
    if (!services.unlistenedTcpPorts().isEmpty())
        portHolder.ask(quint16(services.unlistenedTcpPorts().first()));
}

QStringList CheckSession::listeningFailures() const
{
    QStringList lines;
    for (int port : services.unlistenedTcpPorts())
        lines.append(QLatin1String(unlistenedPortLine) + QString::number(port));
    return lines;
}

QStringList CheckSession::listeningLines() const
{
    if (servedByOtherInstance())
        return {QLatin1String(otherInstanceLine)};
    return listeningFailures();
}

bool CheckSession::interruptCheck()
{
    if (!checks.interrupt())
        return false;
    reportCheck();
    return true;
}

void CheckSession::renewForNetwork(const QStringList &addresses)
{
    services.renewUpnp();
    // A check waiting for the replaced components stops; its report follows
    // once every view has shown the stop.
    const bool stoppedBefore = checks.stage() == CheckSequence::Stage::Stopped;
    checks.networkChanged();
    if (!stoppedBefore && checks.stage() == CheckSequence::Stage::Stopped)
        reportCheck();
    emit networkChanged(addresses);
}


void CheckSession::noteStage(CheckSequence::Stage stage)
{
    if (stage == CheckSequence::Stage::Upnp) {
        factsQuery.stop();
        running = CheckReport();
        running.wifiAtStart = WifiFacts::read();
        surveyAtStart = ChannelSurvey::read(running.wifiAtStart);
        // The peer may run another version by now, or be another machine.
        latency.forgetPeer();
        startLatencyPhase(LatencyPhase::Idle, idleProbesPerSecond, idleProbes);
    } else if (stage == CheckSequence::Stage::Port) {
        running.peerFacts.answer = PeerFacts::Answer::NoAnswer;
        factsQuery.start(checks.result().peer, quint16(ServiceProtocol::ports.first()));
    } else if (stage == CheckSequence::Stage::Bandwidth) {
        readAir();
        startLatencyPhase(LatencyPhase::Download, loadedProbesPerSecond);
    }
}

void CheckSession::readAir()
{
    if (!surveyAtStart)
        return;
    running.air = WifiAir::read(WifiFacts::read(), *surveyAtStart);
    surveyAtStart.reset();
}

void CheckSession::startLatencyPhase(LatencyPhase next, int perSecond, int probes)
{
    endLatencyPhase();
    latencyPhase = next;
    latency.start(checks.result().peer, perSecond, probes);
}

void CheckSession::endLatencyPhase()
{
    switch (latencyPhase) {
    case LatencyPhase::Idle:
        running.latencyIdle = latency.figures();
        break;
    case LatencyPhase::Download:
        running.latencyDownload = latency.figures();
        running.roundTripsDownload = latency.roundTrips();
        break;
    case LatencyPhase::Upload:
        running.latencyUpload = latency.figures();
        running.roundTripsUpload = latency.roundTrips();
        break;
    case LatencyPhase::None:
        break;
    }
    latency.stop();
    latencyPhase = LatencyPhase::None;
}

void CheckSession::reportCheck()
{
    endLatencyPhase();
    factsQuery.stop();
    readAir();
    HostFacts host = HostFacts::ofThisMachine();
    host.wifiAtStart = running.wifiAtStart;
    CheckReport report = ReportComposer::compose(checks.result(), host, running);
    report.diagnosis = Diagnosis::explain(report);
    report.findingIds = Diagnosis::findings(report);
    LogFolder(folder).make();
    QString error;
    const bool written = ReportFiles::write(report, folder, &error, chartWriter);
    emit reportReady(report, written, error);
}
