#include "CheckReport.h"

#include "LatencySummary.h"
#include "LogFolder.h"
#include "ProgramVersion.h"
#include "WifiSummary.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <utility>

namespace {
const double bitsPerMegabit = 1e6;
const double bitsPerKiB = 8 * 1024;

QJsonArray intArray(const QList<int> &values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

QJsonObject stageJson(const CheckReport::Stage &stage)
{
    return QJsonObject{{QStringLiteral("result"), CheckReport::outcomeName(stage.outcome)},
                       {QStringLiteral("durationMs"), stage.durationMs < 0 ? QJsonValue() : QJsonValue(stage.durationMs)}};
}

QString stageLine(const QString &name, const CheckReport::Stage &stage, const QString &detail)
{
    QString line = name.leftJustified(12) + CheckReport::outcomeName(stage.outcome)
                 + CheckReport::secondsText(stage.durationMs);
    if (!detail.isEmpty())
        line += QStringLiteral(": ") + detail;
    return line;
}

// Takes a name nobody holds: false when the file exists already.
bool claim(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool writeFile(const QString &path, const QByteArray &data, QString *error)
{
    // Replaces only the empty file claim() made.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + file.errorString();
    return false;
}

CheckReport::Stage stageOf(const CheckSequence::StageTime &time, bool passed)
{
    if (!time.ran() || time.durationMs < 0)
        return {CheckReport::Outcome::NotRun, time.durationMs};
    return {passed ? CheckReport::Outcome::Passed : CheckReport::Outcome::Failed, time.durationMs};
}
}

CheckReport CheckReport::compose(const CheckSequence::CheckResult &result, const HostFacts &host)
{
    CheckReport r;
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
    r.upnp = result.stoppedByNetworkChange ? Stage{Outcome::Stopped, -1} : stageOf(result.upnp, result.upnpPassed());
    r.ports = stageOf(result.port, result.portsPassed());
    if (r.ports.outcome != Outcome::NotRun) {
        r.tcpFailedPorts = result.tcpFailedPorts;
        r.udpFailedPorts = result.udpFailedPorts;
        r.udpProbed = result.udpProbed;
        if (!r.udpProbed)
            r.udpFailedPorts.clear(); // an earlier check's
        r.certainCause = result.certainCause;
    }

    r.bandwidth = result.bandwidth;
    r.upload = result.upload;
    const bool ran = r.bandwidth.outcome != BandwidthResult::Outcome::NotRun;
    const bool passed = r.bandwidth.measured() && r.upload.outcome != BandwidthResult::Outcome::Failed;
    const Outcome outcome = !ran ? Outcome::NotRun : passed ? Outcome::Passed : Outcome::Failed;
    r.bandwidthStage = Stage{outcome, result.bandwidthStage.durationMs};

    r.interrupted = result.interrupted();
    if (r.interrupted) {
        // What ended before the interruption stands; the rest never ended.
        const std::pair<CheckSequence::Stage, Stage *> order[] = {{CheckSequence::Stage::Upnp, &r.upnp},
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

bool CheckReport::passed() const
{
    return upnp.outcome == Outcome::Passed && ports.outcome == Outcome::Passed
        && bandwidthStage.outcome == Outcome::Passed;
}

QString CheckReport::megabits(double bitsPerSec)
{
    const double value = bitsPerSec / bitsPerMegabit;
    // 'g' would switch to an exponent from 1000 on.
    return value >= 1000 ? QString::number(qRound64(value)) : QString::number(value, 'g', 3);
}

QString CheckReport::secondsText(qint64 durationMs)
{
    return durationMs < 0 ? QString() : QStringLiteral(" (%1 s)").arg(durationMs / 1000.0, 0, 'f', 1);
}

QString CheckReport::outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Passed:
        return QStringLiteral("passed");
    case Outcome::Failed:
        return QStringLiteral("failed");
    case Outcome::Stopped:
        return QStringLiteral("stopped");
    case Outcome::NotRun:
        break;
    }
    return QStringLiteral("not run");
}

QString CheckReport::measurementName(BandwidthResult::Outcome outcome)
{
    switch (outcome) {
    case BandwidthResult::Outcome::NoPort:
        return QStringLiteral("no port");
    case BandwidthResult::Outcome::Failed:
        return QStringLiteral("failed");
    case BandwidthResult::Outcome::Measured:
        return QStringLiteral("measured");
    case BandwidthResult::Outcome::NotOffered:
        return QStringLiteral("not offered");
    case BandwidthResult::Outcome::NotRun:
        break;
    }
    return QStringLiteral("not run");
}

QString CheckReport::downloadLabel()
{
    return QStringLiteral("Download: peer → this machine");
}

QString CheckReport::uploadLabel()
{
    return QStringLiteral("Upload: this machine → peer");
}

QString CheckReport::resultText(const BandwidthResult &result)
{
    if (result.measured())
        return megabits(result.bitsPerSec) + QStringLiteral(" Mbit/s");
    return measurementName(result.outcome);
}

QString CheckReport::causeName(TcpClients::FailureCause cause)
{
    switch (cause) {
    case TcpClients::FailureCause::Refused:
        return QStringLiteral("refused");
    case TcpClients::FailureCause::Unreachable:
        return QStringLiteral("unreachable");
    case TcpClients::FailureCause::None:
        break;
    }
    return QString();
}

QStringList CheckReport::upnpMissing(bool mSearchReceived, bool notifyReceived)
{
    QStringList missing;
    if (!mSearchReceived)
        missing << QStringLiteral("no answer to this machine's M-SEARCH");
    if (!notifyReceived)
        missing << QStringLiteral("no NOTIFY from the peer");
    return missing;
}

QString CheckReport::alsoAnsweredText(const QStringList &alsoAnswered)
{
    if (alsoAnswered.isEmpty())
        return QString();
    return QStringLiteral("also answered: ") + alsoAnswered.join(QStringLiteral(", "));
}

QStringList CheckReport::failedPorts(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts)
{
    QStringList failed;
    for (int port : tcpFailedPorts)
        failed << QStringLiteral("TCP %1").arg(port);
    for (int port : udpFailedPorts)
        failed << QStringLiteral("UDP %1").arg(port);
    return failed;
}

namespace {
// One direction: its label and result, then, when measured, its figures.
QStringList figureLines(const QString &label, const BandwidthResult &bandwidth)
{
    QStringList lines{QStringLiteral("  ") + label + QStringLiteral(": ") + CheckReport::resultText(bandwidth)};
    if (!bandwidth.measured())
        return lines;
    const BandwidthFigures &f = bandwidth.figures;
    lines << QStringLiteral("    settled from second %1: median %2, quartiles %3 to %4 Mbit/s")
                 .arg(f.settled.fromTick + 1)
                 .arg(CheckReport::megabits(f.settled.median), CheckReport::megabits(f.settled.lowQuartile), CheckReport::megabits(f.settled.highQuartile));
    lines << QStringLiteral("    loss on the link %1 %, from probing above its rate %2 %")
                 .arg(QString::number(f.settled.linkLossPercent, 'f', 1),
                      QString::number(f.settled.probingLossPercent, 'f', 1));
    lines << QStringLiteral("    loss in all %1 % (%2 of %3 datagrams), %4 out of order")
                 .arg(QString::number(f.lossPercent(), 'f', 1))
                 .arg(f.datagramsLost)
                 .arg(f.datagramsExpected)
                 .arg(f.outOfOrder);
    if (f.jitterMs >= 0)
        lines << QStringLiteral("    jitter %1 ms").arg(QString::number(f.jitterMs, 'f', 3));
    lines << QStringLiteral("    means: last %1, middle %2, overall %3 Mbit/s")
                 .arg(CheckReport::megabits(f.means.last), CheckReport::megabits(f.means.middle), CheckReport::megabits(f.means.overall));
    QStringList perSecond;
    for (double sample : f.samplesBitsPerSecond)
        perSecond << CheckReport::megabits(sample);
    lines << QStringLiteral("    per second (Mbit/s): ") + perSecond.join(QLatin1Char(' '));
    return lines;
}

// One direction's figures; what was not measured is null.
QJsonObject figuresJson(const BandwidthResult &bandwidth)
{
    const auto measuredOr = [](bool measured, const QJsonValue &value) { return measured ? value : QJsonValue(); };
    const BandwidthFigures &f = bandwidth.figures;
    const bool ran = bandwidth.outcome == BandwidthResult::Outcome::Measured
                  || bandwidth.outcome == BandwidthResult::Outcome::Failed;
    QJsonArray samplesJson;
    for (double sample : f.samplesBitsPerSecond)
        samplesJson.append(sample / bitsPerKiB);
    return QJsonObject{
        {QStringLiteral("measurement"), CheckReport::measurementName(bandwidth.outcome)},
        {QStringLiteral("bitsPerSecond"), measuredOr(bandwidth.measured(), bandwidth.bitsPerSec)},
        {QStringLiteral("settledBitsPerSecond"), measuredOr(bandwidth.measured(), f.settled.median)},
        {QStringLiteral("settledLowQuartileBitsPerSecond"), measuredOr(bandwidth.measured(), f.settled.lowQuartile)},
        {QStringLiteral("settledHighQuartileBitsPerSecond"), measuredOr(bandwidth.measured(), f.settled.highQuartile)},
        {QStringLiteral("settledFromSample"), measuredOr(bandwidth.measured(), f.settled.fromTick)},
        {QStringLiteral("lastMeanBitsPerSecond"), measuredOr(bandwidth.measured(), f.means.last)},
        {QStringLiteral("middleMeanBitsPerSecond"), measuredOr(bandwidth.measured(), f.means.middle)},
        {QStringLiteral("overallMeanBitsPerSecond"), measuredOr(bandwidth.measured(), f.means.overall)},
        {QStringLiteral("samplesKiBPerSecond"), measuredOr(ran, samplesJson)},
        {QStringLiteral("bytes"), measuredOr(ran, f.totalBytes)},
        {QStringLiteral("datagrams"), measuredOr(ran, f.datagramsReceived)},
        {QStringLiteral("datagramsSent"), measuredOr(ran, f.datagramsExpected)},
        {QStringLiteral("datagramsLost"), measuredOr(ran, f.datagramsLost)},
        {QStringLiteral("lossPercent"), measuredOr(ran, f.lossPercent())},
        {QStringLiteral("linkLossPercent"), measuredOr(bandwidth.measured(), f.settled.linkLossPercent)},
        {QStringLiteral("probingLossPercent"), measuredOr(bandwidth.measured(), f.settled.probingLossPercent)},
        {QStringLiteral("outOfOrder"), measuredOr(ran, f.outOfOrder)},
        {QStringLiteral("jitterMs"), measuredOr(ran && f.jitterMs >= 0, f.jitterMs)},
    };
}
}

// What was not measured is null, never a zero or an empty list that would
// read as a result.
QJsonObject CheckReport::toJson() const
{
    const auto measuredOr = [](bool measured, const QJsonValue &value) { return measured ? value : QJsonValue(); };
    const QJsonObject bandwidthJson = figuresJson(bandwidth);
    QJsonObject uploadJson = figuresJson(upload);
    uploadJson.insert(QStringLiteral("result"), measurementName(upload.outcome));
    // A part of the UPnP stage counts once it ended; a stopped stage knows
    // only what did arrive.
    const bool upnpEnded = upnp.outcome == Outcome::Passed || upnp.outcome == Outcome::Failed;
    QJsonObject upnpJson = stageJson(upnp);
    upnpJson.insert(QStringLiteral("mSearchAnswered"), measuredOr(upnpEnded || mSearchReceived, mSearchReceived));
    upnpJson.insert(QStringLiteral("notifyReceived"), measuredOr(upnpEnded || notifyReceived, notifyReceived));
    upnpJson.insert(QStringLiteral("alsoAnswered"), QJsonArray::fromStringList(alsoAnswered));
    const bool portsEnded = ports.outcome == Outcome::Passed || ports.outcome == Outcome::Failed;
    QJsonObject portsJson = stageJson(ports);
    portsJson.insert(QStringLiteral("tcpFailed"), measuredOr(portsEnded, intArray(tcpFailedPorts)));
    portsJson.insert(QStringLiteral("udpFailed"), measuredOr(portsEnded && udpProbed, intArray(udpFailedPorts)));
    const QString cause = causeName(certainCause);
    portsJson.insert(QStringLiteral("tcpFailedBecause"), measuredOr(!cause.isEmpty(), cause));
    QJsonObject bandwidthStageJson = stageJson(bandwidthStage);
    bandwidthStageJson.insert(QStringLiteral("figures"), bandwidthJson);

    QJsonArray findings;
    for (qsizetype i = 0; i < diagnosis.size(); ++i)
        findings.append(QJsonObject{{QStringLiteral("id"), findingIds.value(i)}, {QStringLiteral("text"), diagnosis.at(i)}});

    return QJsonObject{
        {QStringLiteral("schema"), jsonSchema},
        {QStringLiteral("version"), QLatin1String(ProgramVersion::text)},
        // With the offset from UTC, so that the time means one moment.
        {QStringLiteral("time"), time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("localAddresses"), QJsonArray::fromStringList(localAddresses)},
        {QStringLiteral("peer"), peer},
        {QStringLiteral("ssid"), ssid},
        {QStringLiteral("wifi"), WifiSummary::json(wifiAtStart, wifiAtEnd)},
        {QStringLiteral("peerWifi"), peerFacts.json()},
        {QStringLiteral("passed"), passed()},
        {QStringLiteral("interrupted"), interrupted},
        {QStringLiteral("upnp"), upnpJson},
        {QStringLiteral("ports"), portsJson},
        {QStringLiteral("bandwidth"), bandwidthStageJson},
        {QStringLiteral("upload"), upload.outcome == BandwidthResult::Outcome::NotOffered
                                       ? QJsonObject{{QStringLiteral("result"), measurementName(upload.outcome)}}
                                       : uploadJson},
        {QStringLiteral("latency"), LatencySummary::json(latencyIdle, latencyDownload, latencyUpload)},
        {QStringLiteral("diagnosis"), findings},
        {QStringLiteral("chart"), measuredOr(!chartFile.isEmpty(), chartFile)},
    };
}

QString CheckReport::toText() const
{
    QStringList lines;
    lines << QStringLiteral("WiFi Test Tool report, %1").arg(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    lines << QStringLiteral("This machine: %1").arg(localAddresses.isEmpty() ? QStringLiteral("no IPv4 address")
                                                                             : localAddresses.join(QStringLiteral(", ")));
    lines << QStringLiteral("Wi-Fi network: %1").arg(ssid.isEmpty() ? QStringLiteral("none detected") : ssid);
    lines << WifiSummary::lines(wifiAtStart, wifiAtEnd);
    lines << QStringLiteral("Peer: %1").arg(peer);
    lines << peerFacts.lines();
    if (interrupted)
        lines << QStringLiteral("Interrupted: the check was stopped before it ended.");
    lines << QString();

    QStringList upnpDetails = upnp.outcome == Outcome::Failed ? upnpMissing(mSearchReceived, notifyReceived)
                                                              : QStringList();
    if (!alsoAnswered.isEmpty())
        upnpDetails << alsoAnsweredText(alsoAnswered);
    lines << stageLine(QStringLiteral("UPnP"), upnp, upnpDetails.join(QStringLiteral(", ")));

    const QStringList failed = failedPorts(tcpFailedPorts, udpFailedPorts);
    QString portDetail = failed.isEmpty() ? QString() : QStringLiteral("failed ") + failed.join(QStringLiteral(", "));
    if (certainCause == TcpClients::FailureCause::Refused)
        portDetail += QStringLiteral(" (all refused)");
    else if (certainCause == TcpClients::FailureCause::Unreachable)
        portDetail += QStringLiteral(" (no route to the peer)");
    if (!udpProbed && ports.outcome != Outcome::NotRun)
        portDetail += QStringLiteral(", UDP not probed");
    lines << stageLine(QStringLiteral("Ports"), ports, portDetail);

    lines << stageLine(QStringLiteral("Bandwidth"), bandwidthStage,
                       bandwidth.outcome == BandwidthResult::Outcome::NotRun ? QString() : resultText(bandwidth));
    if (bandwidth.outcome != BandwidthResult::Outcome::NotRun)
        lines << figureLines(downloadLabel(), bandwidth);
    if (upload.outcome != BandwidthResult::Outcome::NotRun && upload.outcome != BandwidthResult::Outcome::NoPort)
        lines << figureLines(uploadLabel(), upload);
    lines << LatencySummary::lines(latencyIdle, latencyDownload, latencyUpload);
    if (!chartFile.isEmpty())
        lines << QStringLiteral("Chart of the measurement: ") + chartFile;

    lines << QString();
    if (diagnosis.isEmpty()) {
        lines << QStringLiteral("Diagnosis: nothing to report.");
    } else {
        lines << QStringLiteral("Diagnosis:");
        for (const QString &finding : diagnosis)
            lines << QStringLiteral("- ") + finding;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString CheckReport::baseName() const
{
    return QLatin1String(LogFolder::fileTag) + QStringLiteral("report-")
         + time.toString(QStringLiteral("yyMMdd-hhmmss"));
}

bool CheckReport::writeTo(const QString &folder, QString *error, const ChartWriter &chart)
{
    const QString json = QStringLiteral(".json");
    const QString text = QStringLiteral(".txt");
    for (int n = 1; n <= maxNameTries; ++n) {
        const QString base = folder + baseName() + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (!claim(base + json)) {
            if (QFile::exists(base + json))
                continue;
            // Not there and not creatable: the folder is the trouble.
            return writeFile(base + json, QByteArray(), error);
        }
        if (!claim(base + text)) {
            QFile::remove(base + json);
            continue;
        }
        savedAs = base;
        const QString png = base + QStringLiteral(".png");
        chartFile.clear();
        if (chart && !bandwidth.figures.samplesBitsPerSecond.isEmpty() && claim(png)) {
            if (chart(*this, png))
                chartFile = QFileInfo(png).fileName();
            else
                QFile::remove(png);
        }
        return writeFile(base + json, QJsonDocument(toJson()).toJson(), error)
            && writeFile(base + text, toText().toUtf8(), error);
    }
    if (error)
        *error = folder + baseName() + QStringLiteral(": no free report name");
    return false;
}
