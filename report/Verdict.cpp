#include "Verdict.h"

#include "CheckReport.h"
#include "Diagnosis.h"
#include "ReportTerms.h"

namespace {
using Level = Verdict::Level;

// A finding's short reason, with the placeholders the diagnosis fills in.
// The reason of a verdict is that of the first finding of its level, in
// this table's order; `counts` may hold a finding back.
struct Reason {
    const char *finding;
    Level level;
    const char *text;
    bool (*counts)(const CheckReport &report) = nullptr;
};

// The peer's own signal is poor, not only weaker than this machine's.
bool peerSignalPoor(const CheckReport &r)
{
    const std::optional<int> signal = r.peerFacts.wifi.signalDbm;
    return signal && *signal < 0 && *signal <= Diagnosis::poorSignalDbm;
}

const Reason reasons[] = {
    {"interrupted", Level::Failed, "the check was stopped before it ended."},
    {"network-changed", Level::Failed, "this machine's network changed during the check."},
    {"program-not-running", Level::Failed, "{peer} is up, but the program does not run there."},
    {"host-unreachable", Level::Failed, "nothing answers at {peer}."},
    {"peer-unreachable", Level::Failed, "{peer} does not answer at all."},
    {"local-drops-ssdp-answers", Level::Failed, "the peer's UPnP answers do not get into this machine."},
    {"multicast-blocked", Level::Failed, "multicast does not pass between the two machines."},
    {"peer-drops-ssdp", Level::Failed, "the peer does not answer this machine's UPnP search."},
    {"local-drops-ssdp", Level::Failed, "the peer's UPnP announcements do not get into this machine."},
    {"tcp-blocked", Level::Failed, "none of the peer's TCP test ports answer."},
    {"some-tcp-blocked", Level::Failed, "some of the peer's TCP test ports do not answer ({tcpFailed})."},
    {"udp-blocked", Level::Failed, "UDP does not reach the peer."},
    {"no-test-service", Level::Failed, "the peer's ports answer, but not with this program."},
    {"udp-data-blocked", Level::Failed, "the measurement's data from the peer did not arrive."},
    {"peer-stopped-sending", Level::Failed, "the peer stopped sending during the measurement."},
    {"upload-data-blocked", Level::Failed, "this machine's measurement data did not reach the peer."},

    {"queue-grows", Level::Problems,
     "round trips grow from {idleMs} ms to {loadedMs} ms under load, so calls and games stutter."},
    {"weak-radio", Level::Problems, "the link is slow ({rate} Mbit/s) and loses {loss} % of its datagrams."},
    {"lossy-link", Level::Problems, "the link loses {loss} % of its datagrams."},
    {"slow-link", Level::Problems, "the link is slow: {rate} Mbit/s."},
    {"far-below-link-rate", Level::Problems,
     "the link carries {rate} Mbit/s, far below the {linkRate} Mbit/s its Wi-Fi rates allow."},
    {"poor-signal", Level::Problems, "this machine's Wi-Fi signal is poor ({signal} dBm)."},
    {"peer-poor-signal", Level::Problems, "the peer's Wi-Fi signal is poor ({peerSignal} dBm)."},
    {"peer-weaker", Level::Problems, "the peer's Wi-Fi signal is poor ({peerSignal} dBm).", peerSignalPoor},
};

// A failure no finding explains: the first stage that did not pass.
QString failedStage(const CheckReport &r)
{
    using Outcome = CheckReport::Outcome;
    if (r.upnp.outcome != Outcome::Passed)
        return QStringLiteral("the UPnP check failed.");
    if (r.ports.outcome != Outcome::Passed)
        return QStringLiteral("the port check failed.");
    return QStringLiteral("the bandwidth check failed.");
}

QString goodReason(const CheckReport &r)
{
    QString text = QStringLiteral("every stage passed");
    if (r.bandwidth.measured())
        text += QStringLiteral(", %1 Mbit/s from the peer").arg(ReportTerms::megabits(r.bandwidth.bitsPerSec));
    if (r.upload.measured())
        text += QStringLiteral(" and %1 Mbit/s to it").arg(ReportTerms::megabits(r.upload.bitsPerSec));
    return text + QLatin1Char('.');
}
}

Verdict Verdict::of(const CheckReport &report)
{
    const Level level = report.passed() ? Level::Good : Level::Failed;
    const QStringList findings = Diagnosis::findings(report);
    for (const Reason &reason : reasons) {
        // A passed check is never failed by a finding, nor a failed one
        // merely troubled.
        const bool fits = level == Level::Failed ? reason.level == Level::Failed : reason.level == Level::Problems;
        if (fits && findings.contains(QLatin1String(reason.finding)) && (!reason.counts || reason.counts(report)))
            return Verdict{reason.level, Diagnosis::fill(reason.text, report)};
    }
    return level == Level::Failed ? Verdict{Level::Failed, failedStage(report)} : Verdict{Level::Good, goodReason(report)};
}

QString Verdict::name(Level level)
{
    switch (level) {
    case Level::Good:
        return QStringLiteral("good");
    case Level::Problems:
        return QStringLiteral("problems");
    case Level::Failed:
        break;
    }
    return QStringLiteral("failed");
}

std::optional<Verdict::Level> Verdict::fromName(const QString &name)
{
    for (const Level level : {Level::Good, Level::Problems, Level::Failed}) {
        if (name == Verdict::name(level))
            return level;
    }
    return std::nullopt;
}

QString Verdict::title(Level level)
{
    switch (level) {
    case Level::Good:
        return QStringLiteral("Good");
    case Level::Problems:
        return QStringLiteral("Works, with problems");
    case Level::Failed:
        break;
    }
    return QStringLiteral("Failed");
}

QString Verdict::headline() const
{
    return title(level) + QStringLiteral(": ") + reason;
}
