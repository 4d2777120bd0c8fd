#include "CheckReport.h"

#include "LogFolder.h"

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
    r.peer = result.peer.toString();

    r.mSearchReceived = result.mSearchReceived;
    r.notifyReceived = result.notifyReceived;
    r.upnp = result.stoppedByNetworkChange ? Stage{Outcome::Stopped, -1} : stageOf(result.upnp, result.upnpPassed());
    r.ports = stageOf(result.port, result.portsPassed());
    if (r.ports.outcome != Outcome::NotRun) {
        r.tcpFailedPorts = result.tcpFailedPorts;
        r.udpFailedPorts = result.udpFailedPorts;
    }

    r.bandwidth = result.bandwidth;
    const bool ran = r.bandwidth.outcome != BandwidthResult::Outcome::NotRun;
    const Outcome outcome = !ran ? Outcome::NotRun : r.bandwidth.measured() ? Outcome::Passed : Outcome::Failed;
    r.bandwidthStage = Stage{outcome, result.bandwidthStage.durationMs};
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
    case BandwidthResult::Outcome::NotRun:
        break;
    }
    return QStringLiteral("not run");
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

QStringList CheckReport::failedPorts(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts)
{
    QStringList failed;
    for (int port : tcpFailedPorts)
        failed << QStringLiteral("TCP %1").arg(port);
    for (int port : udpFailedPorts)
        failed << QStringLiteral("UDP %1").arg(port);
    return failed;
}

QJsonObject CheckReport::toJson() const
{
    const BandwidthFigures &f = bandwidth.figures;
    QJsonArray samplesJson;
    for (double sample : f.samples)
        samplesJson.append(sample);
    const QJsonObject bandwidthJson{
        {QStringLiteral("measurement"), measurementName(bandwidth.outcome)},
        {QStringLiteral("bitsPerSecond"), bandwidth.bitsPerSec},
        {QStringLiteral("lastMeanBitsPerSecond"), f.means.last},
        {QStringLiteral("middleMeanBitsPerSecond"), f.means.middle},
        {QStringLiteral("overallMeanBitsPerSecond"), f.means.overall},
        {QStringLiteral("samplesKiBPerSecond"), samplesJson},
        {QStringLiteral("bytes"), f.totalBytes},
        {QStringLiteral("datagrams"), f.datagramsReceived},
        {QStringLiteral("datagramsSent"), f.datagramsExpected},
        {QStringLiteral("datagramsLost"), f.datagramsLost},
        {QStringLiteral("lossPercent"), f.lossPercent()},
        {QStringLiteral("outOfOrder"), f.outOfOrder},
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

    const QStringList missing = upnp.outcome == Outcome::Failed ? upnpMissing(mSearchReceived, notifyReceived)
                                                                : QStringList();
    lines << stageLine(QStringLiteral("UPnP"), upnp, missing.join(QStringLiteral(", ")));

    const QStringList failed = failedPorts(tcpFailedPorts, udpFailedPorts);
    lines << stageLine(QStringLiteral("Ports"), ports,
                       failed.isEmpty() ? QString() : QStringLiteral("failed ") + failed.join(QStringLiteral(", ")));

    QString measured;
    if (bandwidth.measured())
        measured = megabits(bandwidth.bitsPerSec) + QStringLiteral(" Mbit/s");
    else if (bandwidth.outcome != BandwidthResult::Outcome::NotRun)
        measured = measurementName(bandwidth.outcome);
    lines << stageLine(QStringLiteral("Bandwidth"), bandwidthStage, measured);
    if (bandwidth.measured()) {
        const BandwidthFigures &f = bandwidth.figures;
        lines << QStringLiteral("  loss %1 % (%2 of %3 datagrams), %4 out of order")
                     .arg(QString::number(f.lossPercent(), 'f', 1))
                     .arg(f.datagramsLost)
                     .arg(f.datagramsExpected)
                     .arg(f.outOfOrder);
        lines << QStringLiteral("  means: last %1, middle %2, overall %3 Mbit/s")
                     .arg(megabits(f.means.last), megabits(f.means.middle), megabits(f.means.overall));
        QStringList perSecond;
        for (double sample : f.samples)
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

bool CheckReport::writeTo(const QString &folder, QString *error)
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
        return writeFile(base + json, QJsonDocument(toJson()).toJson(), error)
            && writeFile(base + text, toText().toUtf8(), error);
    }
    if (error)
        *error = folder + baseName() + QStringLiteral(": no free report name");
    return false;
}
