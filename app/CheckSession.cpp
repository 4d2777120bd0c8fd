#include "CheckSession.h"

#include "Diagnosis.h"
#include "HostFacts.h"
#include "LogFolder.h"
#include "MeasurementChart.h"
#include "wire/ServiceProtocol.h"

#include <QApplication>

namespace {
const char *const unlistenedPortLine = "Can not listen TCP port:";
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

CheckSession::CheckSession(const QString &reportFolder, QObject *parent)
    : QObject(parent)
    , folder(reportFolder)
    , checks(services)
    , factsQuery(ServiceProtocol::requestPeerFacts)
{
    connect(&factsQuery, &ServiceQuery::finished, this,
            [this](ServiceQuery::Outcome outcome, const QByteArray &payload) {
                peerFacts = PeerFacts::fromQuery(outcome, payload);
            });
    connect(&watch, &NetworkWatch::changed, this, &CheckSession::renewForNetwork);
    connect(&services, &ProgramServices::peerMeasurementStarted, this, &CheckSession::peerMeasurementStarted);
    connect(&services, &ProgramServices::peerMeasurementEnded, this, &CheckSession::peerMeasurementEnded);
    connect(&services, &ProgramServices::testServed, this, &CheckSession::testServed);
    connect(&services, &ProgramServices::instanceSeen, this, &CheckSession::instanceSeen);
    connect(&checks, &CheckSequence::finished, this, &CheckSession::reportCheck);
    connect(&checks, &CheckSequence::stageStarted, this, &CheckSession::noteStage);
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        chartWriter = &MeasurementChart::writePng;
    connect(&checks, &CheckSequence::uploadStarted, this, [this] {
        latencyDownload = latency.figures();
        roundTripsDownload = latency.roundTrips();
        latency.start(checks.result().peer, loadedProbesPerSecond);
    });
}

QStringList CheckSession::listeningFailures() const
{
    QStringList lines;
    for (int port : services.unlistenedTcpPorts())
        lines.append(QLatin1String(unlistenedPortLine) + QString::number(port));
    return lines;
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
        wifiAtStart = WifiFacts::read();
        latencyIdle = LatencyFigures();
        latency.start(checks.result().peer, idleProbesPerSecond, idleProbes);
        peerFacts = PeerFacts();
    } else if (stage == CheckSequence::Stage::Port) {
        peerFacts.answer = PeerFacts::Answer::NoAnswer;
        factsQuery.start(checks.result().peer, quint16(ServiceProtocol::ports.first()));
    } else if (stage == CheckSequence::Stage::Bandwidth) {
        latencyIdle = latency.figures();
        latencyDownload = LatencyFigures();
        roundTripsDownload.clear();
        latency.start(checks.result().peer, loadedProbesPerSecond);
    }
}

void CheckSession::reportCheck()
{
    HostFacts host = HostFacts::ofThisMachine();
    host.wifiAtStart = wifiAtStart;
    CheckReport report = CheckReport::compose(checks.result(), host);
    const bool loaded = report.bandwidthStage.outcome != CheckReport::Outcome::NotRun;
    report.latencyIdle = loaded ? latencyIdle : latency.figures();
    // The probe's current phase is the download's until the upload began.
    const bool uploaded = loaded && latencyDownload.sent > 0;
    report.latencyDownload = !loaded ? LatencyFigures() : uploaded ? latencyDownload : latency.figures();
    report.roundTripsDownload = !loaded ? QList<RoundTrip>() : uploaded ? roundTripsDownload : latency.roundTrips();
    // Round trips while nothing was uploaded (not offered) tell nothing.
    const bool uploadRan = report.upload.measured() || report.upload.outcome == BandwidthResult::Outcome::Failed;
    report.latencyUpload = uploaded && uploadRan ? latency.figures() : LatencyFigures();
    report.roundTripsUpload = uploaded && uploadRan ? latency.roundTrips() : QList<RoundTrip>();
    latency.stop();
    factsQuery.stop();
    report.peerFacts = peerFacts;
    report.diagnosis = Diagnosis::explain(report);
    report.findingIds = Diagnosis::findings(report);
    LogFolder(folder).make();
    QString error;
    const bool written = report.writeTo(folder, &error, chartWriter);
    emit reportReady(report, written, error);
}
