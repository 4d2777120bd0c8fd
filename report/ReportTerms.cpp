#include "ReportTerms.h"

#include "common/Units.h"

QString ReportTerms::threeFigures(double value)
{
    // 'g' would switch to an exponent from 1000 on.
    return value >= 1000 ? QString::number(qRound64(value)) : QString::number(value, 'g', 3);
}

QString ReportTerms::megabits(double bitsPerSec)
{
    return threeFigures(Units::megabitsFromBits(bitsPerSec));
}

QString ReportTerms::megabytes(double bytes)
{
    return threeFigures(Units::megabytesFromBytes(bytes));
}

QString ReportTerms::secondsText(qint64 durationMs)
{
    return durationMs < 0 ? QString() : QStringLiteral(" (%1 s)").arg(durationMs / Units::msPerSecond, 0, 'f', 1);
}

QString ReportTerms::outcomeName(CheckReport::Outcome outcome)
{
    switch (outcome) {
    case CheckReport::Outcome::Passed:
        return QStringLiteral("passed");
    case CheckReport::Outcome::Failed:
        return QStringLiteral("failed");
    case CheckReport::Outcome::Stopped:
        return QStringLiteral("stopped");
    case CheckReport::Outcome::NotRun:
        break;
    }
    return QStringLiteral("not run");
}

QString ReportTerms::measurementName(BandwidthResult::Outcome outcome)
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

QString ReportTerms::downloadLabel()
{
    return QStringLiteral("Download: peer → this machine");
}

QString ReportTerms::uploadLabel()
{
    return QStringLiteral("Upload: this machine → peer");
}

QString ReportTerms::resultText(const BandwidthResult &result)
{
    if (result.measured())
        return megabits(result.bitsPerSec) + QStringLiteral(" Mbit/s");
    return measurementName(result.outcome);
}

QString ReportTerms::causeName(TcpClients::FailureCause cause)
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

QStringList ReportTerms::upnpMissing(bool mSearchReceived, bool notifyReceived)
{
    QStringList missing;
    if (!mSearchReceived)
        missing << QStringLiteral("no answer to this machine's M-SEARCH");
    if (!notifyReceived)
        missing << QStringLiteral("no NOTIFY from the peer");
    return missing;
}

QString ReportTerms::alsoAnsweredText(const QStringList &alsoAnswered)
{
    if (alsoAnswered.isEmpty())
        return QString();
    return QStringLiteral("also answered: ") + alsoAnswered.join(QStringLiteral(", "));
}

QStringList ReportTerms::failedPorts(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts)
{
    QStringList failed;
    for (int port : tcpFailedPorts)
        failed << QStringLiteral("TCP %1").arg(port);
    for (int port : udpFailedPorts)
        failed << QStringLiteral("UDP %1").arg(port);
    return failed;
}
