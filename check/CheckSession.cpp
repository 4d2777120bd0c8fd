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
// Under the measurement's load: enough for a median of the few seconds the
// sender is held above the link's rate, few enough that the peer's echo
// answers every one (it answers a source about five times a second).
const int loadedProbesPerSecond = 4;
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
    connect(&checks, &CheckSequence::downloadStarted, this,
            [this] { startLatencyPhase(LatencyPhase::Download, loadedProbesPerSecond); });
    connect(&checks, &CheckSequence::uploadStarted, this,
            [this] { startLatencyPhase(LatencyPhase::Upload, loadedProbesPerSecond); });
    connect(&services, &ProgramServices::workingLoad, this, &CheckSession::noteWorkingLoad);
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
        endLatencyPhase();
        running = CheckReport();
        running.wifiAtStart = WifiFacts::read();
        surveyAtStart = ChannelSurvey::read(running.wifiAtStart);
        // The peer may run another version by now, or be another machine.
        latency.forgetPeer();
    } else if (stage == CheckSequence::Stage::Port) {
        running.peerFacts.answer = PeerFacts::Answer::NoAnswer;
        factsQuery.start(checks.result().peer, quint16(ServiceProtocol::ports.first()));
    } else if (stage == CheckSequence::Stage::Bandwidth) {
        readAir();
    }
}

void CheckSession::readAir()
{
    if (!surveyAtStart)
        return;
    running.air = WifiAir::read(WifiFacts::read(), *surveyAtStart);
    surveyAtStart.reset();
}

void CheckSession::startLatencyPhase(LatencyPhase next, int perSecond)
{
    endLatencyPhase();
    latencyPhase = next;
    loadFromMs = -1;
    loadToMs = -1;
    latency.start(checks.result().peer, perSecond);
}

void CheckSession::noteWorkingLoad(bool held)
{
    if (latencyPhase == LatencyPhase::None)
        return;
    if (held) {
        loadFromMs = latency.elapsedMs();
        loadToMs = -1;
    } else if (loadFromMs >= 0 && loadToMs < 0) {
        loadToMs = latency.elapsedMs();
    }
}

// The phase's figures are those of its working load when the sender was
// held above the link's rate; of the whole phase when it never was.
LatencyFigures CheckSession::loadedFigures() const
{
    if (loadFromMs < 0)
        return latency.figures();
    return latency.figuresBetween(loadFromMs, loadToMs >= 0 ? loadToMs : latency.elapsedMs());
}

void CheckSession::endLatencyPhase()
{
    switch (latencyPhase) {
    case LatencyPhase::Download:
        running.latencyDownload = loadedFigures();
        running.roundTripsDownload = latency.roundTrips();
        break;
    case LatencyPhase::Upload:
        running.latencyUpload = loadedFigures();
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
