#include "ReportJson.h"

#include "LatencySummary.h"
#include "ProgramVersion.h"
#include "ReportTerms.h"
#include "Verdict.h"
#include "WifiSummary.h"
#include "common/Units.h"
#include "wire/WifiAirJson.h"

#include <QJsonArray>

namespace {
QJsonValue measuredOr(bool measured, const QJsonValue &value)
{
    return measured ? value : QJsonValue();
}

QJsonArray intArray(const QList<int> &values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

QJsonObject stageJson(const CheckReport::Stage &stage)
{
    return QJsonObject{{QStringLiteral("result"), ReportTerms::outcomeName(stage.outcome)},
                       {QStringLiteral("durationMs"), stage.durationMs < 0 ? QJsonValue() : QJsonValue(stage.durationMs)}};
}

QJsonObject upnpJson(const CheckReport &r)
{
    // A part of the UPnP stage counts once it ended; a stopped stage knows
    // only what did arrive.
    const bool ended = r.upnp.outcome == CheckReport::Outcome::Passed || r.upnp.outcome == CheckReport::Outcome::Failed;
    QJsonObject upnp = stageJson(r.upnp);
    upnp.insert(QStringLiteral("mSearchAnswered"), measuredOr(ended || r.mSearchReceived, r.mSearchReceived));
    upnp.insert(QStringLiteral("notifyReceived"), measuredOr(ended || r.notifyReceived, r.notifyReceived));
    upnp.insert(QStringLiteral("alsoAnswered"), QJsonArray::fromStringList(r.alsoAnswered));
    return upnp;
}

QJsonObject portsJson(const CheckReport &r)
{
    const bool ended = r.ports.outcome == CheckReport::Outcome::Passed || r.ports.outcome == CheckReport::Outcome::Failed;
    QJsonObject ports = stageJson(r.ports);
    ports.insert(QStringLiteral("tcpFailed"), measuredOr(ended, intArray(r.tcpFailedPorts)));
    ports.insert(QStringLiteral("udpFailed"), measuredOr(ended && r.udpProbed, intArray(r.udpFailedPorts)));
    const QString cause = ReportTerms::causeName(r.certainCause);
    ports.insert(QStringLiteral("tcpFailedBecause"), measuredOr(!cause.isEmpty(), cause));
    return ports;
}

// This machine's link, and the air around it.
QJsonObject wifiJson(const CheckReport &r)
{
    QJsonObject wifi = WifiSummary::json(r.wifiAtStart, r.wifiAtEnd);
    wifi.insert(QStringLiteral("air"), WifiAirJson::write(r.air));
    return wifi;
}

QJsonArray findingsJson(const CheckReport &r)
{
    QJsonArray findings;
    for (qsizetype i = 0; i < r.diagnosis.size(); ++i)
        findings.append(QJsonObject{{QStringLiteral("id"), r.findingIds.value(i)}, {QStringLiteral("text"), r.diagnosis.at(i)}});
    return findings;
}
}

QJsonObject ReportJson::direction(const BandwidthResult &result)
{
    const BandwidthFigures &f = result.figures;
    const bool measured = result.measured();
    const bool ran = measured || result.outcome == BandwidthResult::Outcome::Failed;
    QJsonArray samples;
    for (double sample : f.samplesBitsPerSecond)
        samples.append(sample);
    return QJsonObject{
        {QStringLiteral("result"), ReportTerms::measurementName(result.outcome)},
        // The settled median: what the link carries once the rate control
        // has found it.
        {QStringLiteral("bitsPerSecond"), measuredOr(measured, result.bitsPerSec)},
        {QStringLiteral("settledLowQuartileBitsPerSecond"), measuredOr(measured, f.settled.lowQuartile)},
        {QStringLiteral("settledHighQuartileBitsPerSecond"), measuredOr(measured, f.settled.highQuartile)},
        {QStringLiteral("settledFromSample"), measuredOr(measured, f.settled.fromTick)},
        {QStringLiteral("lastMeanBitsPerSecond"), measuredOr(measured, f.means.last)},
        {QStringLiteral("middleMeanBitsPerSecond"), measuredOr(measured, f.means.middle)},
        {QStringLiteral("overallMeanBitsPerSecond"), measuredOr(measured, f.means.overall)},
        {QStringLiteral("samplesBitsPerSecond"), measuredOr(ran, samples)},
        {QStringLiteral("bytes"), measuredOr(ran, f.totalBytes)},
        {QStringLiteral("datagrams"), measuredOr(ran, f.datagramsReceived)},
        {QStringLiteral("datagramsSent"), measuredOr(ran, f.datagramsExpected)},
        {QStringLiteral("datagramsLost"), measuredOr(ran, f.datagramsLost)},
        {QStringLiteral("lossPercent"), measuredOr(ran, f.lossPercent())},
        {QStringLiteral("linkLossPercent"), measuredOr(measured, f.settled.linkLossPercent)},
        {QStringLiteral("probingLossPercent"), measuredOr(measured, f.settled.probingLossPercent)},
        {QStringLiteral("outOfOrder"), measuredOr(ran, f.outOfOrder)},
        {QStringLiteral("jitterMs"), measuredOr(ran && f.jitterMs >= 0, f.jitterMs)},
        // Reports of more than was sent, not believed: always 0 where this
        // machine counts what arrived.
        {QStringLiteral("impossibleReports"), measuredOr(ran, f.impossibleReports)},
        // How long it measured, and whether a quick check ended it before
        // its full length as its rate was steady.
        {QStringLiteral("durationMs"), measuredOr(ran, f.durationMs)},
        {QStringLiteral("endedEarly"), measuredOr(ran, f.endedSteady)},
        // The sender was held above the link's rate for a few seconds,
        // whose round trips are the loaded ones.
        {QStringLiteral("workingLoad"), measuredOr(ran, f.loadHeld)},
    };
}

QJsonObject ReportJson::of(const CheckReport &r)
{
    const Verdict verdict = Verdict::of(r);
    QJsonObject bandwidth = stageJson(r.bandwidthStage);
    bandwidth.insert(QStringLiteral("download"), direction(r.bandwidth));
    bandwidth.insert(QStringLiteral("upload"), direction(r.upload));
    bandwidth.insert(QStringLiteral("quick"), r.bandwidth.figures.quick || r.upload.figures.quick);
    return QJsonObject{
        {QStringLiteral("schema"), schema},
        {QStringLiteral("version"), QLatin1String(ProgramVersion::text)},
        // With the offset from UTC, so that the time means one moment.
        {QStringLiteral("time"), r.time.toOffsetFromUtc(r.time.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("localAddresses"), QJsonArray::fromStringList(r.localAddresses)},
        {QStringLiteral("peer"), r.peer},
        {QStringLiteral("ssid"), r.ssid},
        {QStringLiteral("wifi"), wifiJson(r)},
        {QStringLiteral("peerWifi"), WifiSummary::peerJson(r.peerFacts)},
        {QStringLiteral("passed"), r.passed()},
        {QStringLiteral("verdict"), Verdict::name(verdict.level)},
        {QStringLiteral("verdictReason"), verdict.reason},
        {QStringLiteral("interrupted"), r.interrupted},
        {QStringLiteral("upnp"), upnpJson(r)},
        {QStringLiteral("ports"), portsJson(r)},
        {QStringLiteral("bandwidth"), bandwidth},
        {QStringLiteral("latency"), LatencySummary::json(r.latencyIdle, r.latencyDownload, r.latencyUpload)},
        {QStringLiteral("diagnosis"), findingsJson(r)},
        {QStringLiteral("chart"), measuredOr(!r.chartFile.isEmpty(), r.chartFile)},
    };
}
