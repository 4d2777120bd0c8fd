#include "ReportText.h"

#include "AirText.h"
#include "LatencySummary.h"
#include "ReportTerms.h"
#include "Verdict.h"
#include "WifiSummary.h"
#include "common/Units.h"

namespace {
QString stageLine(const QString &name, const CheckReport::Stage &stage, const QString &detail)
{
    QString line = name.leftJustified(12) + ReportTerms::outcomeName(stage.outcome)
                 + ReportTerms::secondsText(stage.durationMs);
    if (!detail.isEmpty())
        line += QStringLiteral(": ") + detail;
    return line;
}

// One direction: its label and result, then, when measured, its figures.
QStringList figureLines(const QString &label, const BandwidthResult &bandwidth)
{
    QStringList lines{QStringLiteral("  ") + label + QStringLiteral(": ") + ReportTerms::resultText(bandwidth)};
    if (!bandwidth.measured())
        return lines;
    const BandwidthFigures &f = bandwidth.figures;
    // How long it measured, and whether the round trips under load are
    // those of the seconds the sender was held above the link's rate.
    QString length = QStringLiteral("    measured %1 s").arg(QString::number(double(f.durationMs) / Units::msPerSecond, 'f', 1));
    if (f.endedSteady)
        length += QStringLiteral(", ended early: its rate was steady");
    else if (f.quick)
        length += QStringLiteral(", its whole length: its rate did not steady sooner");
    if (!f.loadHeld)
        length += QStringLiteral("; not held above the link's rate, so its round trips under load are the whole measurement's");
    lines << length;
    lines << QStringLiteral("    settled from second %1: median %2, quartiles %3 to %4 Mbit/s")
                 .arg(f.settled.fromTick + 1)
                 .arg(ReportTerms::megabits(f.settled.median), ReportTerms::megabits(f.settled.lowQuartile), ReportTerms::megabits(f.settled.highQuartile));
    // The link's own loss is what tells of the link; the rest is the
    // measurement's probing above the link's rate.
    lines << QStringLiteral("    loss on the link %1 % (what the link itself lost: this one matters), "
                            "from probing above its rate %2 %")
                 .arg(QString::number(f.settled.linkLossPercent, 'f', 1),
                      QString::number(f.settled.probingLossPercent, 'f', 1));
    lines << QStringLiteral("    loss in all %1 % (%2 of %3 datagrams, the probing's included), %4 out of order")
                 .arg(QString::number(f.lossPercent(), 'f', 1))
                 .arg(f.datagramsLost)
                 .arg(f.datagramsExpected)
                 .arg(f.outOfOrder);
    if (f.jitterMs >= 0)
        lines << QStringLiteral("    jitter %1 ms").arg(QString::number(f.jitterMs, 'f', 3));
    if (f.impossibleReports > 0)
        lines << QStringLiteral("    the peer reported more than was sent %1 times: only what was sent counts")
                     .arg(f.impossibleReports);
    lines << QStringLiteral("    means: last %1, middle %2, overall %3 Mbit/s")
                 .arg(ReportTerms::megabits(f.means.last), ReportTerms::megabits(f.means.middle), ReportTerms::megabits(f.means.overall));
    QStringList perSecond;
    for (double sample : f.samplesBitsPerSecond)
        perSecond << ReportTerms::megabits(sample);
    lines << QStringLiteral("    per second (Mbit/s): ") + perSecond.join(QLatin1Char(' '));
    return lines;
}
}

QString ReportText::of(const CheckReport &r)
{
    QStringList lines;
    lines << QStringLiteral("WiFi Test Tool report, %1").arg(r.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    lines << Verdict::of(r).headline();
    lines << QString();
    lines << QStringLiteral("This machine: %1").arg(r.localAddresses.isEmpty() ? QStringLiteral("no IPv4 address")
                                                                             : r.localAddresses.join(QStringLiteral(", ")));
    lines << QStringLiteral("Wi-Fi network: %1").arg(r.ssid.isEmpty() ? QStringLiteral("none detected") : r.ssid);
    lines << WifiSummary::lines(r.wifiAtStart, r.wifiAtEnd);
    lines << AirText::lines(r.air);
    lines << QStringLiteral("Peer: %1").arg(r.peer);
    lines << WifiSummary::peerLines(r.peerFacts);
    lines << AirText::peerLines(r.peerFacts);
    if (r.interrupted)
        lines << QStringLiteral("Interrupted: the check was stopped before it ended.");
    lines << QString();

    QStringList upnpDetails = r.upnp.outcome == CheckReport::Outcome::Failed ? ReportTerms::upnpMissing(r.mSearchReceived, r.notifyReceived)
                                                              : QStringList();
    if (!r.alsoAnswered.isEmpty())
        upnpDetails << ReportTerms::alsoAnsweredText(r.alsoAnswered);
    lines << stageLine(QStringLiteral("UPnP"), r.upnp, upnpDetails.join(QStringLiteral(", ")));

    const QStringList failed = ReportTerms::failedPorts(r.tcpFailedPorts, r.udpFailedPorts);
    QString portDetail = failed.isEmpty() ? QString() : QStringLiteral("failed ") + failed.join(QStringLiteral(", "));
    if (r.certainCause == TcpClients::FailureCause::Refused)
        portDetail += QStringLiteral(" (all refused)");
    else if (r.certainCause == TcpClients::FailureCause::Unreachable)
        portDetail += QStringLiteral(" (no route to the peer)");
    if (!r.udpProbed && r.ports.outcome != CheckReport::Outcome::NotRun)
        portDetail += QStringLiteral(", UDP not probed");
    lines << stageLine(QStringLiteral("Ports"), r.ports, portDetail);

    lines << stageLine(QStringLiteral("Bandwidth"), r.bandwidthStage,
                       r.bandwidth.outcome == BandwidthResult::Outcome::NotRun ? QString() : ReportTerms::resultText(r.bandwidth));
    if (r.bandwidth.outcome != BandwidthResult::Outcome::NotRun)
        lines << figureLines(ReportTerms::downloadLabel(), r.bandwidth);
    if (r.upload.outcome != BandwidthResult::Outcome::NotRun && r.upload.outcome != BandwidthResult::Outcome::NoPort)
        lines << figureLines(ReportTerms::uploadLabel(), r.upload);
    lines << LatencySummary::lines(r.latencyIdle, r.latencyDownload, r.latencyUpload);
    if (!r.chartFile.isEmpty())
        lines << QStringLiteral("Chart of the measurement: ") + r.chartFile;

    lines << QString();
    if (r.diagnosis.isEmpty()) {
        lines << QStringLiteral("Diagnosis: nothing to report.");
    } else {
        lines << QStringLiteral("Diagnosis:");
        for (const QString &finding : r.diagnosis)
            lines << QStringLiteral("- ") + finding;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
