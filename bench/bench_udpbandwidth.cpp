// UDP bandwidth measurement on a shaped link beside iperf3's UDP mode, in
// the same run. Two NetLab hosts: host 1 serves (our service, or iperf3's
// sender), host 0 measures; a token bucket on the bridge leg toward host 0
// sets the link's rate, as an access point that drops would. Each side runs
// as a process of its own, so that its CPU time can be told apart.
// Run it through scripts/bench-udp.sh (root; private namespace).
//
//   bench_udpbandwidth [--runs N] [--rates 2,5,20,80,300]
//                      [--server <binary serving our side>] [--upload 1]
//   bench_udpbandwidth serve            (one side; started by the table)
//   bench_udpbandwidth measure <peer>   (the other side)
//   bench_udpbandwidth upload <peer>    (the other side, sending)
// With --upload 1 the measuring host sends (our upload test, iperf3 -R's
// direction) and the bucket sits on the leg toward the serving host.

#include "bandwidth/BandwidthUdpTester.h"
#include "bandwidth/UdpUploadTester.h"
#include "harness/NetLab.h"
#include "wire/ServiceProtocol.h"
#include "service/TcpServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include <sys/stat.h>

namespace {
// Neither side may outlive a test by much.
const int sideLimitMs = 120000;
const int iperfSeconds = 40;
const int iperfDatagram = 1472;
const int iperfOffered = 3;  // times the shaped rate
const int measuringHost = 0;
const int servingHost = 1;

int serve()
{
    TcpServers service;
    if (!service.startListen().isEmpty())
        return 1;
    std::printf("listening\n");
    std::fflush(stdout);
    QObject::connect(&service, &TcpServers::stopSendingData, qApp, &QCoreApplication::quit);
    QTimer::singleShot(sideLimitMs, qApp, &QCoreApplication::quit);
    return qApp->exec();
}

// One measuring side: the download's tester or the upload's.
template <typename Tester>
int measureWith(const QString &peer)
{
    Tester tester;
    int exitCode = 1;
    QObject::connect(&tester, &Tester::testResult, qApp, [&](double bitsPerSec) {
        const BandwidthFigures &f = tester.figures();
        std::printf("result %.0f samples %lld bytes %lld received %lld expected %lld lost %lld\n", bitsPerSec,
                    qlonglong(f.samples.size()), qlonglong(f.totalBytes), qlonglong(f.datagramsReceived),
                    qlonglong(f.datagramsExpected), qlonglong(f.datagramsLost));
        exitCode = 0;
        qApp->quit();
    });
    QObject::connect(&tester, &Tester::testFailed, qApp, [] {
        std::printf("failed\n");
        qApp->quit();
    });
    if constexpr (std::is_same_v<Tester, UdpUploadTester>) {
        QObject::connect(&tester, &UdpUploadTester::notOffered, qApp, [] {
            std::printf("not offered\n");
            qApp->quit();
        });
    }
    tester.startTest(QHostAddress(peer), quint16(ServiceProtocol::ports.first()));
    QTimer::singleShot(sideLimitMs, qApp, &QCoreApplication::quit);
    qApp->exec();
    return exitCode;
}

// One side's process in a lab host, timed by the shell that starts it.
class Side
{
public:
    Side(NetLab &lab, int host, const QString &command)
    {
        // The namespace guard of our binaries accepts the host's namespace,
        // which the lab made inside the private one.
        struct stat ns;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (::stat(lab.namespacePath(host).toLocal8Bit().constData(), &ns) == 0)
            env.insert(QStringLiteral("DORSEL_NETNS"), QString::number(qulonglong(ns.st_ino)));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        clock.start();
        process.start(QStringLiteral("nsenter"), {QStringLiteral("--net=") + lab.namespacePath(host), QStringLiteral("bash"),
                                                  QStringLiteral("-c"), command + QStringLiteral("; times")});
    }

    bool waitForLine(const QByteArray &line)
    {
        QElapsedTimer waited;
        waited.start();
        while (!buffered.contains(line) && waited.elapsed() < 10000) {
            if (!process.waitForReadyRead(1000) && process.state() != QProcess::Running)
                return false;
            buffered += process.readAllStandardOutput();
        }
        return buffered.contains(line);
    }

    // Waits for the end; false when it did not end in time.
    bool finish()
    {
        if (!process.waitForFinished(sideLimitMs + 30000)) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        seconds = clock.elapsed() / 1000.0;
        buffered += process.readAllStandardOutput();
        // The shell's `times`: its own, then its children's user and system time.
        static const QRegularExpression time(QStringLiteral("(\\d+)m([\\d.]+)s (\\d+)m([\\d.]+)s\\s*$"));
        const QRegularExpressionMatch m = time.match(QString::fromLatin1(buffered));
        if (m.hasMatch())
            cpuSeconds = m.captured(1).toDouble() * 60 + m.captured(2).toDouble() + m.captured(3).toDouble() * 60
                         + m.captured(4).toDouble();
        return true;
    }

    double cpuPerSecond() const { return seconds > 0 ? cpuSeconds / seconds : 0; }
    QByteArray output() const { return buffered; }

private:
    QProcess process;
    QElapsedTimer clock;
    QByteArray buffered;
    double seconds = 0;
    double cpuSeconds = 0;
};

struct Run {
    double bitsPerSec = 0;
    double receiverCpu = 0;
    double senderCpu = 0;
    double lostPercent = 0;
};

Run runOurs(NetLab &lab, const QString &serverBinary, const QString &clientBinary, bool uploading)
{
    Run run;
    Side server(lab, servingHost, serverBinary + QStringLiteral(" serve"));
    if (!server.waitForLine("listening")) {
        std::fprintf(stderr, "our server did not start: %s\n", server.output().constData());
        return run;
    }
    Side client(lab, measuringHost,
                clientBinary + (uploading ? QStringLiteral(" upload ") : QStringLiteral(" measure ")) + lab.address(servingHost));
    client.finish();
    server.finish();
    static const QRegularExpression figures(QStringLiteral("result (\\d+) .* expected (\\d+) lost (\\d+)"));
    const QRegularExpressionMatch m = figures.match(QString::fromLatin1(client.output()));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "our client gave no result: %s\n", client.output().constData());
        return run;
    }
    run.bitsPerSec = m.captured(1).toDouble();
    const double expected = m.captured(2).toDouble();
    run.lostPercent = expected > 0 ? 100.0 * m.captured(3).toDouble() / expected : 0;
    run.receiverCpu = uploading ? server.cpuPerSecond() : client.cpuPerSecond();
    run.senderCpu = uploading ? client.cpuPerSecond() : server.cpuPerSecond();
    return run;
}

Run runIperf(NetLab &lab, double mbit, bool uploading)
{
    Run run;
    const int receiving = uploading ? servingHost : measuringHost;
    const int sending = uploading ? measuringHost : servingHost;
    Side receiver(lab, receiving, QStringLiteral("iperf3 -s -1 -J"));
    QThread::msleep(1000);
    Side sender(lab, sending,
                QStringLiteral("iperf3 -c %1 -u -b %2M -l %3 -t %4 -J")
                    .arg(lab.address(receiving)).arg(mbit * iperfOffered).arg(iperfDatagram).arg(iperfSeconds));
    sender.finish();
    receiver.finish();
    const QByteArray output = sender.output();
    const QJsonObject received = QJsonDocument::fromJson(output.left(output.lastIndexOf('}') + 1))
                                     .object()[QStringLiteral("end")].toObject()[QStringLiteral("sum_received")].toObject();
    run.bitsPerSec = received[QStringLiteral("bits_per_second")].toDouble();
    run.lostPercent = received[QStringLiteral("lost_percent")].toDouble();
    run.receiverCpu = receiver.cpuPerSecond();
    run.senderCpu = sender.cpuPerSecond();
    if (run.bitsPerSec <= 0)
        std::fprintf(stderr, "iperf3 gave no result: %s\n", output.constData());
    return run;
}

bool shape(NetLab &lab, double mbit, int receivingHost)
{
    // A bucket of 10 ms at the rate (at least ten full frames) and a queue
    // of 50 ms before it drops.
    const qint64 burst = std::max<qint64>(15140, qint64(mbit * 1e6 / 8 / 100));
    return lab.runOutside(QStringLiteral("tc qdisc replace dev %1 root tbf rate %2mbit burst %3 latency 50ms")
                              .arg(lab.legName(receivingHost)).arg(mbit).arg(burst)) == 0;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

QString loadAverage()
{
    QProcess uptime;
    uptime.start(QStringLiteral("uptime"), {});
    uptime.waitForFinished();
    return QString::fromLocal8Bit(uptime.readAll()).trimmed();
}

int table(const QStringList &args, const QString &ownBinary)
{
    int runs = 3;
    QList<double> rates = {2, 5, 20, 80, 300};
    QString serverBinary = ownBinary;
    bool uploading = false;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--upload"))
            uploading = args.at(i + 1) == QLatin1String("1");
        else if (args.at(i) == QLatin1String("--server"))
            serverBinary = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--rates")) {
            rates.clear();
            for (const QString &rate : args.at(i + 1).split(QLatin1Char(',')))
                rates.append(rate.toDouble());
        }
    }

    NetLab lab(2);
    if (!lab.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(lab.errorString()));
        return 1;
    }
    std::printf("server side: %s\ndirection: %s\nload before: %s\n", qPrintable(serverBinary),
                uploading ? "upload (measuring host sends)" : "download (serving host sends)", qPrintable(loadAverage()));
    std::fflush(stdout);

    QMap<double, QList<Run>> ours;
    QMap<double, QList<Run>> iperf;
    for (int run = 0; run < runs; ++run) {
        for (double mbit : std::as_const(rates)) {
            if (!shape(lab, mbit, uploading ? servingHost : measuringHost)) {
                std::fprintf(stderr, "tc failed\n");
                return 1;
            }
            ours[mbit].append(runOurs(lab, serverBinary, ownBinary, uploading));
            iperf[mbit].append(runIperf(lab, mbit, uploading));
            std::printf("run %d, %g Mbit/s: ours %.2f Mbit/s (lost %.1f %%), iperf3 %.2f Mbit/s (lost %.1f %%)\n", run + 1, mbit,
                        ours[mbit].last().bitsPerSec / 1e6, ours[mbit].last().lostPercent,
                        iperf[mbit].last().bitsPerSec / 1e6, iperf[mbit].last().lostPercent);
            std::fflush(stdout);
        }
    }

    std::printf("\nmedian of %d runs; CPU in seconds per second of test\n", runs);
    std::printf("| shaped Mbit/s | ours Mbit/s | iperf3 Mbit/s | our error %% | our receiver CPU | our sender CPU "
                "| iperf3 receiver CPU | iperf3 sender CPU | our loss %% |\n|---|---|---|---|---|---|---|---|---|\n");
    for (double mbit : std::as_const(rates)) {
        auto pick = [](const QList<Run> &list, double Run::*field) {
            QList<double> values;
            for (const Run &r : list)
                values.append(r.*field);
            return median(values);
        };
        const double our = pick(ours[mbit], &Run::bitsPerSec) / 1e6;
        std::printf("| %g | %.2f | %.2f | %+.1f | %.3f | %.3f | %.3f | %.3f | %.1f |\n", mbit, our,
                    pick(iperf[mbit], &Run::bitsPerSec) / 1e6, (our - mbit) / mbit * 100,
                    pick(ours[mbit], &Run::receiverCpu), pick(ours[mbit], &Run::senderCpu),
                    pick(iperf[mbit], &Run::receiverCpu), pick(iperf[mbit], &Run::senderCpu),
                    pick(ours[mbit], &Run::lostPercent));
    }
    std::printf("load after: %s\n", qPrintable(loadAverage()));
    return 0;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("serve"))
        return serve();
    if (args.value(0) == QLatin1String("measure") && args.size() == 2)
        return measureWith<BandwidthUdpTester>(args.at(1));
    if (args.value(0) == QLatin1String("upload") && args.size() == 2)
        return measureWith<UdpUploadTester>(args.at(1));
    return table(args, app.applicationFilePath());
}
