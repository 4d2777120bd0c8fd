#include "LatencySummary.h"

#include "common/Units.h"
#include "reach/IdleLatency.h"

#include <QJsonValue>

namespace {

QString ms(double value)
{
    return QString::number(value, 'f', value < 10 ? 1 : 0);
}

QString seconds(qint64 durationMs)
{
    return QString::number(double(durationMs) / Units::msPerSecond, 'f', 1);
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

// The idle phase says when it had to wait for its answers.
QString idleLine(const LatencyFigures &f)
{
    QString line = phaseLine(QStringLiteral("idle"), f);
    if (!line.isEmpty() && IdleLatency::tookLonger(f))
        line += QStringLiteral(", in %1 s: longer than the usual %2 s, answers were missing or late")
                    .arg(seconds(f.durationMs), seconds(IdleLatency::usualMs));
    return line;
}

// A loaded phase, and its responsiveness on a line of its own.
QStringList loadedLines(const QString &name, const LatencyFigures &f)
{
    const QString line = phaseLine(name, f);
    if (line.isEmpty())
        return {};
    const LatencySummary::Responsiveness grade = LatencySummary::responsiveness(f);
    if (grade == LatencySummary::Responsiveness::Unknown)
        return {line};
    return {line, QStringLiteral("    responsiveness %1 RPM, %2: %3")
                      .arg(QString::number(qRound(LatencySummary::rpm(f))), LatencySummary::responsivenessName(grade),
                           LatencySummary::responsivenessMeaning(grade))};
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
    phase.insert(QStringLiteral("durationMs"), f.durationMs > 0 ? QJsonValue(f.durationMs) : QJsonValue(QJsonValue::Null));
    return phase;
}

QJsonValue loadedJson(const LatencyFigures &f)
{
    QJsonValue value = phaseJson(f);
    if (!value.isObject())
        return value;
    QJsonObject phase = value.toObject();
    const LatencySummary::Responsiveness grade = LatencySummary::responsiveness(f);
    const bool known = grade != LatencySummary::Responsiveness::Unknown;
    phase.insert(QStringLiteral("rpm"), known ? QJsonValue(qRound(LatencySummary::rpm(f))) : QJsonValue(QJsonValue::Null));
    phase.insert(QStringLiteral("responsiveness"),
                 known ? QJsonValue(LatencySummary::responsivenessName(grade)) : QJsonValue(QJsonValue::Null));
    return phase;
}

} // namespace

QStringList LatencySummary::lines(const LatencyFigures &idle, const LatencyFigures &download, const LatencyFigures &upload)
{
    if (idle.sent == 0 && download.sent == 0 && upload.sent == 0)
        return {};
    QStringList lines{QStringLiteral("Latency (round trips through the peer's UDP echo):")};
    const QString idleText = idleLine(idle);
    if (!idleText.isEmpty())
        lines << idleText;
    lines << loadedLines(QStringLiteral("while downloading"), download);
    lines << loadedLines(QStringLiteral("while uploading"), upload);
    return lines;
}

QJsonObject LatencySummary::json(const LatencyFigures &idle, const LatencyFigures &download, const LatencyFigures &upload)
{
    return QJsonObject{
        {QStringLiteral("idle"), phaseJson(idle)},
        {QStringLiteral("download"), loadedJson(download)},
        {QStringLiteral("upload"), loadedJson(upload)},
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

double LatencySummary::rpm(const LatencyFigures &loaded)
{
    if (loaded.received < enoughAnswers || loaded.medianMs <= 0)
        return 0;
    const double msPerMinute = 60 * Units::msPerSecond;
    return msPerMinute / loaded.medianMs;
}

LatencySummary::Responsiveness LatencySummary::responsiveness(const LatencyFigures &loaded)
{
    const double perMinute = rpm(loaded);
    if (perMinute <= 0)
        return Responsiveness::Unknown;
    if (perMinute >= highRpm)
        return Responsiveness::High;
    return perMinute >= lowRpm ? Responsiveness::Medium : Responsiveness::Low;
}

namespace {
// A grade's name and what it means for a person.
struct GradeWords {
    const char *name;
    const char *meaning;
};

GradeWords wordsFor(LatencySummary::Responsiveness grade)
{
    switch (grade) {
    case LatencySummary::Responsiveness::High:
        return {"high", "calls and games stay smooth while the link is busy"};
    case LatencySummary::Responsiveness::Medium:
        return {"medium", "calls and games may lag while the link is busy"};
    case LatencySummary::Responsiveness::Low:
        return {"low", "calls and games stutter while the link is busy"};
    case LatencySummary::Responsiveness::Unknown:
        break;
    }
    return {"", ""};
}
}

QString LatencySummary::responsivenessName(Responsiveness grade)
{
    return QLatin1String(wordsFor(grade).name);
}

QString LatencySummary::responsivenessMeaning(Responsiveness grade)
{
    return QLatin1String(wordsFor(grade).meaning);
}
