// The cost of a filtered-out message and the throughput of written messages
// (one and two threads), TeskBase beside spdlog with the same message text.
#include <AutoSerialFileLogger.h>
#include <LogSystem.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace {
// The same text from both: "Receive datagram from 192.0.2.2 port 6970 size 1500".
// The format is built once, as a caller keeps its format strings.
const QString teskFormat = QStringLiteral("Receive datagram from %s port %d size %d");
const char spdlogFormat[] = "Receive datagram from {} port {} size {}";
const char peer[] = "192.0.2.2";
const int port = 6970;
const int size = 1500;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A started log system at threshold 4 (as the program runs it) writing to a
// serially numbered file.
struct TeskSetup {
    LogSystem system;
    AutoSerialFileLogger logger{scratch().filePath(QStringLiteral("bench-YYMMDD-999.log"))};
    int module;
    TeskSetup()
    {
        module = system.registerLoggedModule(QStringLiteral("UdpBandwidthServer"));
        system.setLogger(&logger);
        system.setLogLevel(LogSystem::MajorMsg);
        system.startLog();
    }
    ~TeskSetup() { system.stopLog(); }
};

TeskSetup &tesk()
{
    static TeskSetup setup;
    return setup;
}

// spdlog's synchronous (mutex-guarded) basic file sink, with a line like ours.
spdlog::logger &reference()
{
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(
            scratch().filePath(QStringLiteral("spdlog.log")).toStdString(), true);
        auto made = std::make_shared<spdlog::logger>("UdpBandwidthServer", sink);
        made->set_pattern("%-13!l %H:%M:%S.%e %n : %v");
        made->set_level(spdlog::level::info);
        return made;
    }();
    return *logger;
}

void dropped_TeskBase(benchmark::State &state)
{
    TeskSetup &setup = tesk();
    for (auto _ : state)
        setup.system.log(setup.module, LogSystem::MinorMsg, teskFormat, peer, port, size);
}

void dropped_spdlog(benchmark::State &state)
{
    spdlog::logger &logger = reference();
    for (auto _ : state)
        logger.debug(spdlogFormat, peer, port, size);
}

void written_TeskBase(benchmark::State &state)
{
    TeskSetup &setup = tesk();
    for (auto _ : state)
        setup.system.log(setup.module, LogSystem::MajorMsg, teskFormat, peer, port, size);
    state.SetItemsProcessed(state.iterations());
}

void written_spdlog(benchmark::State &state)
{
    spdlog::logger &logger = reference();
    for (auto _ : state)
        logger.info(spdlogFormat, peer, port, size);
    state.SetItemsProcessed(state.iterations());
}
}

BENCHMARK(dropped_TeskBase);
BENCHMARK(dropped_spdlog);
BENCHMARK(written_TeskBase)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(written_spdlog)->Threads(1)->Threads(2)->UseRealTime();

BENCHMARK_MAIN();
