#include "ProbeMetrics.h"

#include "common/Units.h"
#include "report/ReportTerms.h"
#include "report/Verdict.h"

#include <array>
#include <utility>

namespace {
using prometheus::Labels;

constexpr std::array<CheckReport::Outcome, 4> outcomes{CheckReport::Outcome::Passed, CheckReport::Outcome::Failed,
                                                       CheckReport::Outcome::Stopped, CheckReport::Outcome::NotRun};

double seconds(double ms)
{
    return ms / Units::msPerSecond;
}

void addVerdict(Exposition::Families &families, const CheckReport &report)
{
    auto verdict = Exposition::gauge("probe_verdict",
                                     "1 for what the check came to (good, problems or failed), 0 for the others.");
    const Verdict::Level level = Verdict::of(report).level;
    for (Verdict::Level each : {Verdict::Level::Good, Verdict::Level::Problems, Verdict::Level::Failed})
        Exposition::add(verdict, each == level ? 1 : 0, {{"verdict", Verdict::name(each).toStdString()}});
    Exposition::append(families, std::move(verdict));
}

void addStages(Exposition::Families &families, const CheckReport &report)
{
    auto result = Exposition::gauge("probe_stage_result",
                                    "1 for the result each stage of the check had, 0 for the others.");
    auto duration = Exposition::gauge("probe_stage_duration_seconds", "How long each stage of the check took.");
    const std::array<std::pair<const char *, const CheckReport::Stage *>, 3> stages{
        {{"upnp", &report.upnp}, {"ports", &report.ports}, {"bandwidth", &report.bandwidthStage}}};
    for (const auto &[name, stage] : stages) {
        for (CheckReport::Outcome outcome : outcomes)
            Exposition::add(result, stage->outcome == outcome ? 1 : 0,
                            {{"stage", name}, {"result", ProbeMetrics::resultLabel(outcome)}});
        if (stage->durationMs >= 0)
            Exposition::add(duration, seconds(double(stage->durationMs)), {{"stage", name}});
    }
    Exposition::append(families, std::move(result));
    Exposition::append(families, std::move(duration));
}

void addBandwidth(Exposition::Families &families, const CheckReport &report)
{
    auto rate = Exposition::gauge("probe_bandwidth_bytes_per_second",
                                  "The rate the link carried in each direction, as the measurement settled on it.");
    auto loss = Exposition::gauge("probe_link_loss_ratio",
                                  "The share of the data the link lost in each direction, beside what the "
                                  "measurement sent beyond the link's rate.");
    const std::array<std::pair<const char *, const BandwidthResult *>, 2> directions{
        {{"download", &report.bandwidth}, {"upload", &report.upload}}};
    for (const auto &[name, result] : directions) {
        if (!result->measured())
            continue;
        Exposition::add(rate, result->bitsPerSec / Units::bitsPerByte, {{"direction", name}});
        Exposition::add(loss, result->figures.settled.linkLossPercent / 100.0, {{"direction", name}});
    }
    Exposition::append(families, std::move(rate));
    Exposition::append(families, std::move(loss));
}

void addRoundTrips(Exposition::Families &families, const CheckReport &report)
{
    auto median = Exposition::gauge("probe_round_trip_seconds",
                                    "The median round trip through the peer's echo: idle, and while each "
                                    "direction's data flowed.");
    auto answered = Exposition::gauge("probe_round_trip_answered_ratio",
                                      "The share of the round-trip probes the peer's echo answered, by phase.");
    const std::array<std::pair<const char *, const LatencyFigures *>, 3> phases{
        {{"idle", &report.latencyIdle}, {"download", &report.latencyDownload}, {"upload", &report.latencyUpload}}};
    for (const auto &[name, figures] : phases) {
        if (figures->sent > 0)
            Exposition::add(answered, double(figures->received) / double(figures->sent), {{"phase", name}});
        if (figures->measured())
            Exposition::add(median, seconds(figures->medianMs), {{"phase", name}});
    }
    Exposition::append(families, std::move(median));
    Exposition::append(families, std::move(answered));
}

void addWifi(Exposition::Families &families, const CheckReport &report)
{
    auto signal = Exposition::gauge("probe_wifi_signal_dbm",
                                    "The Wi-Fi signal as each side's radio reported it, in dBm.");
    auto bitrate = Exposition::gauge("probe_wifi_link_rate_bytes_per_second",
                                     "The Wi-Fi link's rate as each side's radio last used it, by direction.");
    const bool peerTold = report.peerFacts.answer == PeerFacts::Answer::Offered;
    const std::array<std::pair<const char *, const WifiFacts *>, 2> sides{
        {{"local", &report.wifiAtStart}, {"peer", peerTold ? &report.peerFacts.wifi : nullptr}}};
    for (const auto &[name, wifi] : sides) {
        if (!wifi || !wifi->connected)
            continue;
        if (wifi->signalDbm)
            Exposition::add(signal, *wifi->signalDbm, {{"side", name}});
        const std::array<std::pair<const char *, const WifiRate *>, 2> rates{
            {{"transmit", &wifi->transmit}, {"receive", &wifi->receive}}};
        for (const auto &[direction, wifiRate] : rates) {
            if (wifiRate->known())
                Exposition::add(bitrate, Units::bitsFromMegabits(*wifiRate->mbitPerSec) / Units::bitsPerByte,
                                {{"side", name}, {"direction", direction}});
        }
    }
    Exposition::append(families, std::move(signal));
    Exposition::append(families, std::move(bitrate));
}
}

std::string ProbeMetrics::resultLabel(CheckReport::Outcome outcome)
{
    return ReportTerms::outcomeName(outcome).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
}

Exposition::Families ProbeMetrics::of(const CheckReport &report, qint64 durationMs)
{
    Exposition::Families families;
    auto passed = Exposition::gauge("probe_passed", "1 when every stage of the check passed, else 0.");
    Exposition::add(passed, report.passed() ? 1 : 0);
    Exposition::append(families, std::move(passed));
    auto interrupted = Exposition::gauge("probe_interrupted",
                                         "1 when the check was stopped before its end, else 0.");
    Exposition::add(interrupted, report.interrupted ? 1 : 0);
    Exposition::append(families, std::move(interrupted));
    addVerdict(families, report);
    addStages(families, report);
    addBandwidth(families, report);
    addRoundTrips(families, report);
    addWifi(families, report);
    auto duration = Exposition::gauge("probe_duration_seconds", "How long the whole check took.");
    Exposition::add(duration, seconds(double(durationMs)));
    Exposition::append(families, std::move(duration));
    return families;
}
