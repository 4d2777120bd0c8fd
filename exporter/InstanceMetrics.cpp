#include "InstanceMetrics.h"

#include "ProcessFigures.h"
#include "ProgramVersion.h"
#include "common/Refusals.h"

#include <QMetaEnum>

#include <array>
#include <utility>

namespace {
using prometheus::Labels;

constexpr std::array<std::pair<Refusals::Reason, const char *>, Refusals::reasonCount> refusalReasons{
    {{Refusals::Reason::AnswerBudget, "answer_budget"},
     {Refusals::Reason::ConnectionLimit, "connection_limit"},
     {Refusals::Reason::OffSubnet, "off_subnet"}}};

constexpr std::array<ProbeRunner::Ending, 5> probeEndings{ProbeRunner::Ending::Passed, ProbeRunner::Ending::Failed,
                                                          ProbeRunner::Ending::Interrupted, ProbeRunner::Ending::Busy,
                                                          ProbeRunner::Ending::Withdrawn};

std::string endingLabel(ProbeRunner::Ending ending)
{
    return QByteArray(QMetaEnum::fromType<ProbeRunner::Ending>().valueToKey(int(ending))).toLower().toStdString();
}

const char *directionOf(const ServedTest &test)
{
    return test.received() ? "received" : "sent";
}

// The process's own figures, under the names every Prometheus client
// library gives them, so that dashboards made for those read them too.
prometheus::MetricFamily processGauge(const std::string &name, const std::string &help, double value)
{
    prometheus::MetricFamily family;
    family.name = name;
    family.help = help;
    family.type = prometheus::MetricType::Gauge;
    Exposition::add(family, value);
    return family;
}

void addProcess(Exposition::Families &families)
{
    const ProcessFigures process = ProcessFigures::ofThisProcess();
    if (process.startTimeSeconds >= 0)
        families.push_back(processGauge("process_start_time_seconds",
                                        "Start time of the process since unix epoch in seconds.",
                                        process.startTimeSeconds));
    if (process.openDescriptors >= 0)
        families.push_back(processGauge("process_open_fds", "Number of open file descriptors.",
                                        process.openDescriptors));
    if (process.residentBytes >= 0)
        families.push_back(processGauge("process_resident_memory_bytes", "Resident memory size in bytes.",
                                        double(process.residentBytes)));
}
}

InstanceMetrics::InstanceMetrics()
    : servedTests(prometheus::BuildCounter()
                      .Name(std::string(Exposition::prefix) + "served_tests_total")
                      .Help("Tests peers ran on this instance's services, by kind and how they ended.")
                      .Register(registry))
    , servedBytes(prometheus::BuildCounter()
                      .Name(std::string(Exposition::prefix) + "served_bytes_total")
                      .Help("Data bytes the bandwidth tests served to peers sent and received.")
                      .Register(registry))
    , probes(prometheus::BuildCounter()
                 .Name(std::string(Exposition::prefix) + "probes_total")
                 .Help("Checks /probe was asked for, by how they ended: passed, failed, interrupted by the "
                       "scraper, busy (another check ran for the whole scrape timeout) or withdrawn while waiting.")
                 .Register(registry))
{
    for (const char *direction : {"sent", "received"})
        servedBytes.Add({{"direction", direction}});
    for (ProbeRunner::Ending ending : probeEndings)
        probes.Add({{"ending", endingLabel(ending)}});
}

void InstanceMetrics::noteServed(const ServedTest &test)
{
    servedTests.Add({{"kind", kindLabel(test.kind)}, {"outcome", outcomeLabel(test.outcome)}}).Increment();
    if (test.bytes > 0)
        servedBytes.Add({{"direction", directionOf(test)}}).Increment(double(test.bytes));
}

void InstanceMetrics::noteProbe(ProbeRunner::Ending ending)
{
    probes.Add({{"ending", endingLabel(ending)}}).Increment();
}

Exposition::Families InstanceMetrics::collect(bool probeRunning, int probesWaiting) const
{
    Exposition::Families families = registry.Collect();
    auto refusals = Exposition::counter("refusals_total",
                                        "Requests this instance's services turned away, by why: a responder's "
                                        "answer budget spent, a server's connection limit reached, or a source "
                                        "not on a directly connected subnet.");
    for (const auto &[reason, label] : refusalReasons)
        Exposition::add(refusals, double(Refusals::counted(reason)), {{"reason", label}});
    Exposition::append(families, std::move(refusals));

    auto running = Exposition::gauge("probe_running", "1 while a check asked for by /probe runs, else 0.");
    Exposition::add(running, probeRunning ? 1 : 0);
    Exposition::append(families, std::move(running));
    auto waiting = Exposition::gauge("probes_waiting", "Probes waiting for the running one's check to end.");
    Exposition::add(waiting, probesWaiting);
    Exposition::append(families, std::move(waiting));

    auto build = Exposition::gauge("build_info", "Always 1; the label names the program's version.");
    Exposition::add(build, 1, {{"version", ProgramVersion::text}});
    Exposition::append(families, std::move(build));
    addProcess(families);
    return families;
}

std::string InstanceMetrics::kindLabel(ServedTest::Kind kind)
{
    switch (kind) {
    case ServedTest::Kind::PortGreeting:
        return "greeting";
    case ServedTest::Kind::UdpEcho:
        return "echo";
    case ServedTest::Kind::TcpBandwidth:
        return "tcp_bandwidth";
    case ServedTest::Kind::UdpBandwidth:
        return "download";
    case ServedTest::Kind::UdpUpload:
        return "upload";
    case ServedTest::Kind::Facts:
        break;
    }
    return "facts";
}

std::string InstanceMetrics::outcomeLabel(ServedTest::Outcome outcome)
{
    switch (outcome) {
    case ServedTest::Outcome::Greeted:
        return "greeted";
    case ServedTest::Outcome::Answered:
        return "answered";
    case ServedTest::Outcome::Completed:
        return "completed";
    case ServedTest::Outcome::StoppedByPeer:
        return "stopped_by_peer";
    case ServedTest::Outcome::PeerSilent:
        return "peer_silent";
    case ServedTest::Outcome::TimeLimit:
        return "time_limit";
    case ServedTest::Outcome::Stalled:
        return "stalled";
    case ServedTest::Outcome::ConnectionLost:
        return "connection_lost";
    case ServedTest::Outcome::Busy:
        return "busy";
    case ServedTest::Outcome::InvalidPort:
        break;
    }
    return "invalid_port";
}
