#include "LatencySummary.h"

#include <QJsonValue>

namespace {

QString ms(double value)
{
    return QString::number(value, 'f', value < 10 ? 1 : 0);
}

QString phaseLine(const QString &name, const LatencyFigures &f)
{
    if (f.sent == 0)
        return QString();
    if (!f.measured())
        return QStringLiteral("  %1: none of %2 probes answered").arg(name).arg(f.sent);
    return QStringLiteral("  %1: median %2 ms (min %3, 90 % %4, max %5, jitter %6 ms; %7 of %8 answered%9)")
        .arg(name, ms(f.medianMs), ms(f.minMs), ms(f.p90Ms), ms(f.maxMs), ms(f.jitterMs))
        .arg(f.received)
        .arg(f.sent)
        .arg(f.olderEcho ? QStringLiteral(" by an older echo, unverified") : QString());
}

QJsonValue phaseJson(const LatencyFigures &f)
{
    if (f.sent == 0)
        return QJsonValue(QJsonValue::Null);
    QJsonObject phase{{QStringLiteral("sent"), f.sent}, {QStringLiteral("received"), f.received}};
    // Answers without the probes' token: any host that sees the probes
    // could have sent them.
    phase.insert(QStringLiteral("olderEcho"), f.olderEcho);
    const auto figure = [&f](double value) { return f.measured() ? QJsonValue(value) : QJsonValue(QJsonValue::Null); };
    phase.insert(QStringLiteral("minMs"), figure(f.minMs));
    phase.insert(QStringLiteral("medianMs"), figure(f.medianMs));
    phase.insert(QStringLiteral("p90Ms"), figure(f.p90Ms));
    phase.insert(QStringLiteral("maxMs"), figure(f.maxMs));
    phase.insert(QStringLiteral("jitterMs"), figure(f.jitterMs));
    return phase;
}

} // namespace

QStringList LatencySummary::lines(const LatencyFigures &idle, const LatencyFigures &download, const LatencyFigures &upload)
{
    if (idle.sent == 0 && download.sent == 0 && upload.sent == 0)
        return {};
    QStringList lines{QStringLiteral("Latency (round trips through the peer's UDP echo):")};
    for (const QString &line : {phaseLine(QStringLiteral("idle"), idle),
                                phaseLine(QStringLiteral("while downloading"), download),
                                phaseLine(QStringLiteral("while uploading"), upload)}) {
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

QJsonObject LatencySummary::json(const LatencyFigures &idle, const LatencyFigures &download, const LatencyFigures &upload)
{
    return QJsonObject{
        {QStringLiteral("idle"), phaseJson(idle)},
        {QStringLiteral("download"), phaseJson(download)},
        {QStringLiteral("upload"), phaseJson(upload)},
    };
}

double LatencySummary::baselineMs(const LatencyFigures &idle, const LatencyFigures &loaded)
{
    if (idle.received >= enoughAnswers)
        return idle.medianMs;
    return loaded.received >= enoughAnswers ? loaded.minMs : -1;
}

bool LatencySummary::queueGrows(const LatencyFigures &idle, const LatencyFigures &loaded)
{
    const double baseline = baselineMs(idle, loaded);
    return baseline >= 0 && loaded.received >= enoughAnswers && loaded.medianMs >= baseline + queueGrowthMs
           && loaded.medianMs >= baseline * queueGrowthFactor;
}
