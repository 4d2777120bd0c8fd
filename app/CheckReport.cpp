#include "CheckReport.h"

#include "Diagnosis.h"
#include "LogFolder.h"
#include "common/LocalNetwork.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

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
                       {QStringLiteral("durationMs"), stage.durationMs}};
}

QString seconds(qint64 ms)
{
    return ms < 0 ? QString() : QStringLiteral(" (%1 s)").arg(ms / 1000.0, 0, 'f', 1);
}

QString stageLine(const QString &name, const CheckReport::Stage &stage, const QString &detail)
{
    QString line = name.leftJustified(12) + CheckReport::outcomeName(stage.outcome) + seconds(stage.durationMs);
    if (!detail.isEmpty())
        line += QStringLiteral(": ") + detail;
    return line;
}

bool writeFile(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + file.errorString();
    return false;
}
}

namespace {
CheckReport::Stage stageOf(const CheckSequence::StageTime &time, bool passed)
{
    if (!time.ran() || time.durationMs < 0)
        return {CheckReport::Outcome::NotRun, time.durationMs};
    return {passed ? CheckReport::Outcome::Passed : CheckReport::Outcome::Failed, time.durationMs};
}

CheckReport::Measurement measurementOf(CheckSequence::BandwidthOutcome outcome)
{
    switch (outcome) {
    case CheckSequence::BandwidthOutcome::Measured:
        return CheckReport::Measurement::Measured;
    case CheckSequence::BandwidthOutcome::Failed:
        return CheckReport::Measurement::Failed;
    case CheckSequence::BandwidthOutcome::NoPort:
        return CheckReport::Measurement::NoPort;
    case CheckSequence::BandwidthOutcome::NotRun:
        break;
    }
    return CheckReport::Measurement::NotRun;
}
}

CheckReport CheckReport::compose(const CheckSequence::CheckResult &result, const BandwidthUdpTester::Figures &figures)
{
    CheckReport r;
    r.time = result.upnp.startedAt.isValid() ? result.upnp.startedAt : QDateTime::currentDateTime();
    r.localAddresses = localIpv4Strings();
    r.ssid = currentWifiSsid();
    r.peer = result.peer.toString();

    r.mSearchReceived = result.mSearchReceived;
    r.notifyReceived = result.notifyReceived;
    r.upnp = result.stoppedByNetworkChange ? Stage{Outcome::Stopped, -1} : stageOf(result.upnp, result.upnpPassed());
    r.ports = stageOf(result.port, result.portsPassed());
    if (r.ports.outcome != Outcome::NotRun) {
        r.tcpFailedPorts = result.tcpFailedPorts;
        r.udpFailedPorts = result.udpFailedPorts;
    }

    r.bandwidth.measurement = measurementOf(result.bandwidth);
    const bool measured = r.bandwidth.measurement == Measurement::Measured;
    r.bandwidthStage = r.bandwidth.measurement == Measurement::NotRun
                           ? Stage{Outcome::NotRun, result.bandwidthStage.durationMs}
                           : Stage{measured ? Outcome::Passed : Outcome::Failed, result.bandwidthStage.durationMs};
    if (measured || r.bandwidth.measurement == Measurement::Failed) {
        r.bandwidth.bitsPerSec = measured ? result.bitsPerSec : 0;
        r.bandwidth.lastMean = figures.means.last;
        r.bandwidth.middleMean = figures.means.middle;
        r.bandwidth.overallMean = figures.means.overall;
        r.bandwidth.samples = figures.samples;
        r.bandwidth.bytes = figures.totalBytes;
        r.bandwidth.datagrams = figures.datagramsReceived;
        r.bandwidth.expected = figures.datagramsExpected;
        r.bandwidth.lost = figures.datagramsLost;
        r.bandwidth.outOfOrder = figures.outOfOrder;
    }
    r.diagnosis = Diagnosis::explain(r);
    return r;
}

double CheckReport::Bandwidth::lossPercent() const
{
    return expected > 0 ? 100.0 * double(lost) / double(expected) : 0;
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

QString CheckReport::measurementName(Measurement measurement)
{
    switch (measurement) {
    case Measurement::NoPort:
        return QStringLiteral("no port");
    case Measurement::Failed:
        return QStringLiteral("failed");
    case Measurement::Measured:
        return QStringLiteral("measured");
    case Measurement::NotRun:
        break;
    }
    return QStringLiteral("not run");
}

QJsonObject CheckReport::toJson() const
{
    QJsonArray samplesJson;
    for (double sample : bandwidth.samples)
        samplesJson.append(sample);
    const QJsonObject bandwidthJson{
        {QStringLiteral("measurement"), measurementName(bandwidth.measurement)},
        {QStringLiteral("bitsPerSecond"), bandwidth.bitsPerSec},
        {QStringLiteral("lastMeanBitsPerSecond"), bandwidth.lastMean},
        {QStringLiteral("middleMeanBitsPerSecond"), bandwidth.middleMean},
        {QStringLiteral("overallMeanBitsPerSecond"), bandwidth.overallMean},
        {QStringLiteral("samplesKiBPerSecond"), samplesJson},
        {QStringLiteral("bytes"), bandwidth.bytes},
        {QStringLiteral("datagrams"), bandwidth.datagrams},
        {QStringLiteral("datagramsSent"), bandwidth.expected},
        {QStringLiteral("datagramsLost"), bandwidth.lost},
        {QStringLiteral("lossPercent"), bandwidth.lossPercent()},
        {QStringLiteral("outOfOrder"), bandwidth.outOfOrder},
    };
    QJsonObject upnpJson = stageJson(upnp);
    upnpJson.insert(QStringLiteral("mSearchAnswered"), mSearchReceived);
    upnpJson.insert(QStringLiteral("notifyReceived"), notifyReceived);
    QJsonObject portsJson = stageJson(ports);
    portsJson.insert(QStringLiteral("tcpFailed"), intArray(tcpFailedPorts));
    portsJson.insert(QStringLiteral("udpFailed"), intArray(udpFailedPorts));
    QJsonObject bandwidthStageJson = stageJson(bandwidthStage);
    bandwidthStageJson.insert(QStringLiteral("figures"), bandwidthJson);

    return QJsonObject{
        {QStringLiteral("time"), time.toString(Qt::ISODate)},
        {QStringLiteral("localAddresses"), QJsonArray::fromStringList(localAddresses)},
        {QStringLiteral("peer"), peer},
        {QStringLiteral("ssid"), ssid},
        {QStringLiteral("passed"), passed()},
        {QStringLiteral("upnp"), upnpJson},
        {QStringLiteral("ports"), portsJson},
        {QStringLiteral("bandwidth"), bandwidthStageJson},
        {QStringLiteral("diagnosis"), QJsonArray::fromStringList(diagnosis)},
    };
}

QString CheckReport::toText() const
{
    QStringList lines;
    lines << QStringLiteral("WiFi Test Tool report, %1").arg(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    lines << QStringLiteral("This machine: %1").arg(localAddresses.isEmpty() ? QStringLiteral("no IPv4 address")
                                                                             : localAddresses.join(QStringLiteral(", ")));
    lines << QStringLiteral("Wi-Fi network: %1").arg(ssid.isEmpty() ? QStringLiteral("none detected") : ssid);
    lines << QStringLiteral("Peer: %1").arg(peer);
    lines << QString();

    QStringList upnpMissing;
    if (upnp.outcome == Outcome::Failed) {
        if (!mSearchReceived)
            upnpMissing << QStringLiteral("no answer to this machine's M-SEARCH");
        if (!notifyReceived)
            upnpMissing << QStringLiteral("no NOTIFY from the peer");
    }
    lines << stageLine(QStringLiteral("UPnP"), upnp, upnpMissing.join(QStringLiteral(", ")));

    QStringList failedPorts;
    for (int port : tcpFailedPorts)
        failedPorts << QStringLiteral("TCP %1").arg(port);
    for (int port : udpFailedPorts)
        failedPorts << QStringLiteral("UDP %1").arg(port);
    lines << stageLine(QStringLiteral("Ports"), ports,
                       failedPorts.isEmpty() ? QString() : QStringLiteral("failed ") + failedPorts.join(QStringLiteral(", ")));

    QString measured;
    if (bandwidth.measurement == Measurement::Measured)
        measured = megabits(bandwidth.bitsPerSec) + QStringLiteral(" Mbit/s");
    else if (bandwidth.measurement != Measurement::NotRun)
        measured = measurementName(bandwidth.measurement);
    lines << stageLine(QStringLiteral("Bandwidth"), bandwidthStage, measured);
    if (bandwidth.measurement == Measurement::Measured) {
        lines << QStringLiteral("  loss %1 % (%2 of %3 datagrams), %4 out of order")
                     .arg(QString::number(bandwidth.lossPercent(), 'f', 1))
                     .arg(bandwidth.lost)
                     .arg(bandwidth.expected)
                     .arg(bandwidth.outOfOrder);
        lines << QStringLiteral("  means: last %1, middle %2, overall %3 Mbit/s")
                     .arg(megabits(bandwidth.lastMean), megabits(bandwidth.middleMean), megabits(bandwidth.overallMean));
        QStringList perSecond;
        for (double sample : bandwidth.samples)
            perSecond << megabits(sample * bitsPerKiB);
        lines << QStringLiteral("  per second (Mbit/s): ") + perSecond.join(QLatin1Char(' '));
    }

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

bool CheckReport::writeTo(const QString &folder, QString *error) const
{
    const QString base = folder + baseName();
    return writeFile(base + QStringLiteral(".json"), QJsonDocument(toJson()).toJson(), error)
        && writeFile(base + QStringLiteral(".txt"), toText().toUtf8(), error);
}
