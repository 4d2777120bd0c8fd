// TCP bandwidth sender throughput on loopback beside iperf3's TCP mode in
// the same network namespace. Run it through scripts/bench-tcp.sh, which
// gives it a private namespace.

#include "wire/ServiceProtocol.h"
#include "service/TcpServers.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>
#include <QThread>

#include <cstdio>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const qint32 requestBytes = 256 * 1024 * 1024;
const int iperfPort = 5201;
const int iterations = 5;

struct Totals {
    double bytes = 0;
    double seconds = 0;
    double gbitPerSecond() const { return seconds > 0 ? bytes * 8 / seconds / 1e9 : 0; }
};
Totals senderTotals;
Totals iperfTotals;

// The service with its own event loop, as in the program.
class ServiceThread : public QThread
{
public:
    QSemaphore listening;
    bool ok = false;

protected:
    void run() override
    {
        TcpServers service;
        ok = service.startListen().isEmpty();
        listening.release();
        exec();
    }
};

bool receiveAll(int fd, char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, buffer + done, size - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void BM_TcpServersSender(benchmark::State &state)
{
    const QByteArray request = ServiceProtocol::encode(ServiceProtocol::requestBandwidthTest, requestBytes);
    const qint64 expected = qint64(requestBytes) + 18;
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(ServiceProtocol::ports.first()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        char greeting[10];
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || !receiveAll(fd, greeting, sizeof greeting)) {
            state.SkipWithError("no greeting");
            ::close(fd);
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        ::send(fd, request.constData(), size_t(request.size()), 0);
        qint64 received = 0;
        while (received < expected) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            received += n;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::close(fd);
        if (received != expected) {
            state.SkipWithError("short exchange");
            break;
        }
        state.SetIterationTime(seconds);
        senderTotals.bytes += double(requestBytes);
        senderTotals.seconds += seconds;
    }
    state.SetBytesProcessed(state.iterations() * qint64(requestBytes));
}

void BM_Iperf3Tcp(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess client;
        client.start(QStringLiteral("iperf3"),
                     {QStringLiteral("-c"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                      QString::number(iperfPort), QStringLiteral("-n"), QString::number(requestBytes),
                      QStringLiteral("-J")});
        if (!client.waitForFinished(120000) || client.exitCode() != 0) {
            state.SkipWithError("iperf3 client failed");
            break;
        }
        const QJsonObject received = QJsonDocument::fromJson(client.readAllStandardOutput())
                                         .object()[QStringLiteral("end")]
                                         .toObject()[QStringLiteral("sum_received")]
                                         .toObject();
        const double bytes = received[QStringLiteral("bytes")].toDouble();
        const double seconds = received[QStringLiteral("seconds")].toDouble();
        if (bytes <= 0 || seconds <= 0) {
            state.SkipWithError("no iperf3 figures");
            break;
        }
        state.SetIterationTime(seconds);
        iperfTotals.bytes += bytes;
        iperfTotals.seconds += seconds;
    }
    state.SetBytesProcessed(state.iterations() * qint64(requestBytes));
}

BENCHMARK(BM_TcpServersSender)->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iperf3Tcp)->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);

QByteArray namespaceOf(const char *process)
{
    return QFile::symLinkTarget(QString::fromLatin1(process)).toLatin1();
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (namespaceOf("/proc/self/ns/net") == namespaceOf("/proc/1/ns/net")) {
        std::fprintf(stderr, "bench_tcpbandwidth: run it in a private network namespace (scripts/bench-tcp.sh)\n");
        return 2;
    }

    ServiceThread service;
    service.start();
    service.listening.acquire();
    QProcess iperfServer;
    iperfServer.start(QStringLiteral("iperf3"), {QStringLiteral("-s"), QStringLiteral("-p"), QString::number(iperfPort)});
    if (!service.ok || !iperfServer.waitForStarted()) {
        std::fprintf(stderr, "bench_tcpbandwidth: could not start the service or iperf3\n");
        return 1;
    }
    QThread::msleep(500);  // iperf3 listening

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    iperfServer.kill();
    iperfServer.waitForFinished();
    service.quit();
    service.wait();

    std::printf("\nTCP bandwidth sender, 256 MiB requests on loopback:\n"
                "  TcpServers sender  %8.2f Gbit/s\n"
                "  iperf3 TCP         %8.2f Gbit/s\n"
                "  ratio              %8.2f (goal: at least 0.50)\n",
                senderTotals.gbitPerSecond(), iperfTotals.gbitPerSecond(),
                iperfTotals.gbitPerSecond() > 0 ? senderTotals.gbitPerSecond() / iperfTotals.gbitPerSecond() : 0.0);
    return 0;
}
