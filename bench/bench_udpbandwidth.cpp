// UDP bandwidth measurement on a shaped link beside iperf3's UDP mode, in
// the same run. Two NetLab hosts: host 1 serves (our service, or iperf3's
// sender), host 0 measures; a token bucket on the bridge leg toward host 0
// sets the link's rate, as an access point that drops would. Each side runs
// as a process of its own, so that its CPU time can be told apart.
// Run it through scripts/bench-udp.sh (root; private namespace).
//
//   bench_udpbandwidth [--runs N] [--rates 2,5,20,80,300]
//                      [--server <binary serving our side>] [--upload 1]
//                      [--upload-rate M] [--iperf-offered 600,900,1200]
//   bench_udpbandwidth serve            (one side; started by the table)
//   bench_udpbandwidth measure <peer>   (the other side)
//   bench_udpbandwidth upload <peer>    (the other side, sending)
// With --upload 1 the measuring host sends (our upload test, iperf3 -R's
// direction) and the bucket sits on the leg toward the serving host. With
// --upload-rate M both legs are shaped, the serving host's at M, and each
// run measures both directions. A rate of 0 leaves the link unshaped;
// there iperf3 offers each rate of --iperf-offered (Mbit/s, 0 for as fast
// as it can; default 0) and its best received rate counts.

#include "bandwidth/BandwidthUdpTester.h"
#include "bandwidth/UdpUploadClient.h"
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
#include <cmath>
#include <cstdio>
#include <tuple>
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
                    qlonglong(f.samplesBitsPerSecond.size()), qlonglong(f.totalBytes), qlonglong(f.datagramsReceived),
                    qlonglong(f.datagramsExpected), qlonglong(f.datagramsLost));
        exitCode = 0;
        qApp->quit();
    });
    QObject::connect(&tester, &Tester::testFailed, qApp, [] {
        std::printf("failed\n");
        qApp->quit();
    });
    if constexpr (std::is_same_v<Tester, UdpUploadClient>) {
        QObject::connect(&tester, &UdpUploadClient::notOffered, qApp, [] {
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
    double cpuTotal() const { return cpuSeconds; }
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
    // CPU seconds per gigabit that reached the receiver.
    double receiverCpuPerGbit = 0;
    double senderCpuPerGbit = 0;
    double lostPercent = 0;

    void setCpuPerGbit(double receiverSeconds, double senderSeconds, double bytes)
    {
        const double gigabits = bytes * 8 / 1e9;
        receiverCpuPerGbit = gigabits > 0 ? receiverSeconds / gigabits : 0;
        senderCpuPerGbit = gigabits > 0 ? senderSeconds / gigabits : 0;
    }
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
    static const QRegularExpression figures(QStringLiteral("result (\\d+) .* bytes (\\d+) .* expected (\\d+) lost (\\d+)"));
    const QRegularExpressionMatch m = figures.match(QString::fromLatin1(client.output()));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "our client gave no result: %s\n", client.output().constData());
        return run;
    }
    run.bitsPerSec = m.captured(1).toDouble();
    const double expected = m.captured(3).toDouble();
    run.lostPercent = expected > 0 ? 100.0 * m.captured(4).toDouble() / expected : 0;
    const Side &receiver = uploading ? server : client;
    const Side &sender = uploading ? client : server;
    run.receiverCpu = receiver.cpuPerSecond();
    run.senderCpu = sender.cpuPerSecond();
    run.setCpuPerGbit(receiver.cpuTotal(), sender.cpuTotal(), m.captured(2).toDouble());
    return run;
}

// iperf3 offering `offeredMbit` (0: as fast as it can).
Run runIperf(NetLab &lab, double offeredMbit, bool uploading)
{
    Run run;
    const int receiving = uploading ? servingHost : measuringHost;
    const int sending = uploading ? measuringHost : servingHost;
    Side receiver(lab, receiving, QStringLiteral("iperf3 -s -1 -J"));
    QThread::msleep(1000);
    Side sender(lab, sending,
                QStringLiteral("iperf3 -c %1 -u -b %2M -l %3 -t %4 -J")
                    .arg(lab.address(receiving)).arg(offeredMbit).arg(iperfDatagram).arg(iperfSeconds));
    sender.finish();
    receiver.finish();
    const QByteArray output = sender.output();
    const QJsonObject received = QJsonDocument::fromJson(output.left(output.lastIndexOf('}') + 1))
                                     .object()[QStringLiteral("end")].toObject()[QStringLiteral("sum_received")].toObject();
    run.bitsPerSec = received[QStringLiteral("bits_per_second")].toDouble();
    run.lostPercent = received[QStringLiteral("lost_percent")].toDouble();
    run.receiverCpu = receiver.cpuPerSecond();
    run.senderCpu = sender.cpuPerSecond();
    run.setCpuPerGbit(receiver.cpuTotal(), sender.cpuTotal(), received[QStringLiteral("bytes")].toDouble());
    if (run.bitsPerSec <= 0)
        std::fprintf(stderr, "iperf3 gave no result: %s\n", output.constData());
    return run;
}

bool shape(NetLab &lab, double mbit, int receivingHost)
{
    if (mbit <= 0)
        return lab.runOutside(QStringLiteral("tc qdisc del dev %1 root 2>/dev/null; true").arg(lab.legName(receivingHost))) == 0;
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

struct Case {
    bool uploading;
    double mbit;
    bool operator<(const Case &other) const
    {
        return std::tie(uploading, mbit) < std::tie(other.uploading, other.mbit);
    }
    bool operator==(const Case &other) const { return uploading == other.uploading && mbit == other.mbit; }
};

QString rateName(double mbit)
{
    return mbit > 0 ? QString::number(mbit) : QStringLiteral("unshaped");
}

// The largest distance of a value from their median, in per cent of it.
double spreadPercent(const QList<double> &values)
{
    const double middle = median(values);
    double largest = 0;
    for (double value : values)
        largest = std::max(largest, std::abs(value - middle));
    return middle > 0 ? 100 * largest / middle : 0;
}

QList<double> rateList(const QString &commaSeparated)
{
    QList<double> rates;
    for (const QString &rate : commaSeparated.split(QLatin1Char(',')))
        rates.append(rate.toDouble());
    return rates;
}

int table(const QStringList &args, const QString &ownBinary)
{
    int runs = 3;
    QList<double> rates = {2, 5, 20, 80, 300};
    QString serverBinary = ownBinary;
    bool uploading = false;
    double uploadRate = -1;
    QList<double> unshapedOffers = {0};
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--upload"))
            uploading = args.at(i + 1) == QLatin1String("1");
        else if (args.at(i) == QLatin1String("--upload-rate"))
            uploadRate = args.at(i + 1).toDouble();
        else if (args.at(i) == QLatin1String("--iperf-offered"))
            unshapedOffers = rateList(args.at(i + 1));
        else if (args.at(i) == QLatin1String("--server"))
            serverBinary = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--rates"))
            rates = rateList(args.at(i + 1));
    }
    const bool bothWays = uploadRate >= 0;

    NetLab lab(2);
    if (!lab.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(lab.errorString()));
        return 1;
    }
    std::printf("server side: %s\ndirection: %s\nload before: %s\n", qPrintable(serverBinary),
                bothWays ? qPrintable(QStringLiteral("both (upload shaped to %1)").arg(rateName(uploadRate)))
                : uploading ? "upload (measuring host sends)"
                            : "download (serving host sends)",
                qPrintable(loadAverage()));
    std::fflush(stdout);

    QList<Case> cases;
    QMap<Case, QList<Run>> ours;
    QMap<Case, QList<Run>> iperf;
    for (int run = 0; run < runs; ++run) {
        for (double mbit : std::as_const(rates)) {
            QList<Case> legs = {{uploading, mbit}};
            if (bothWays)
                legs = {{false, mbit}, {true, uploadRate}};
            const bool shaped = bothWays ? shape(lab, mbit, measuringHost) && shape(lab, uploadRate, servingHost)
                                         : shape(lab, mbit, uploading ? servingHost : measuringHost);
            if (!shaped) {
                std::fprintf(stderr, "tc failed\n");
                return 1;
            }
            for (const Case &leg : std::as_const(legs)) {
                if (!cases.contains(leg))
                    cases.append(leg);
                ours[leg].append(runOurs(lab, serverBinary, ownBinary, leg.uploading));
                Run best;
                for (double offered : leg.mbit > 0 ? QList<double>{leg.mbit * iperfOffered} : unshapedOffers) {
                    const Run tried = runIperf(lab, offered, leg.uploading);
                    if (tried.bitsPerSec >= best.bitsPerSec)
                        best = tried;
                }
                iperf[leg].append(best);
                const Run &our = ours[leg].last();
                const Run &their = iperf[leg].last();
                std::printf("run %d, %s %s Mbit/s: ours %.2f Mbit/s (lost %.1f %%, CPU s/Gbit receiver %.2f sender %.2f), "
                            "iperf3 %.2f Mbit/s (lost %.1f %%, CPU s/Gbit receiver %.2f sender %.2f)\n",
                            run + 1, leg.uploading ? "upload" : "download", qPrintable(rateName(leg.mbit)),
                            our.bitsPerSec / 1e6, our.lostPercent, our.receiverCpuPerGbit, our.senderCpuPerGbit,
                            their.bitsPerSec / 1e6, their.lostPercent, their.receiverCpuPerGbit, their.senderCpuPerGbit);
                std::fflush(stdout);
            }
        }
    }

    std::printf("\nmedian of %d runs; CPU in seconds per second of test and in seconds per transferred Gbit; "
                "spread: the largest distance of a run from the median\n", runs);
    std::printf("| direction | shaped Mbit/s | ours Mbit/s | our spread %% | iperf3 Mbit/s | ours / iperf3 %% "
                "| our error %% | our receiver CPU | our sender CPU | iperf3 receiver CPU | iperf3 sender CPU "
                "| our receiver CPU s per Gbit | our sender CPU s per Gbit | iperf3 receiver CPU s per Gbit "
                "| iperf3 sender CPU s per Gbit | our loss %% |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Case &leg : std::as_const(cases)) {
        auto values = [](const QList<Run> &list, double Run::*field) {
            QList<double> picked;
            for (const Run &r : list)
                picked.append(r.*field);
            return picked;
        };
        auto pick = [&](const QList<Run> &list, double Run::*field) { return median(values(list, field)); };
        const double our = pick(ours[leg], &Run::bitsPerSec) / 1e6;
        const double their = pick(iperf[leg], &Run::bitsPerSec) / 1e6;
        const QString error = leg.mbit > 0 ? QString::asprintf("%+.1f", (our - leg.mbit) / leg.mbit * 100) : QStringLiteral("-");
        std::printf("| %s | %s | %.2f | %.1f | %.2f | %.1f | %s | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f | %.2f | %.2f | %.1f |\n",
                    leg.uploading ? "upload" : "download", qPrintable(rateName(leg.mbit)), our,
                    spreadPercent(values(ours[leg], &Run::bitsPerSec)), their, their > 0 ? 100 * our / their : 0,
                    qPrintable(error), pick(ours[leg], &Run::receiverCpu), pick(ours[leg], &Run::senderCpu),
                    pick(iperf[leg], &Run::receiverCpu), pick(iperf[leg], &Run::senderCpu),
                    pick(ours[leg], &Run::receiverCpuPerGbit), pick(ours[leg], &Run::senderCpuPerGbit),
                    pick(iperf[leg], &Run::receiverCpuPerGbit), pick(iperf[leg], &Run::senderCpuPerGbit),
                    pick(ours[leg], &Run::lostPercent));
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
        return measureWith<UdpUploadClient>(args.at(1));
    return table(args, app.applicationFilePath());
}
