// Working latency and the whole check's length, between two NetLab hosts:
// the program as --serve in one, a --check --json (or --check --quick
// --json) from the other, over a link shaped with a token bucket in each
// direction (down toward the checker, up toward the peer) whose queue is
// deep or shallow, on a quiet machine and beside a CPU hog. Prints a line
// per check and a table per case: the loaded round trips each way, how many
// checks reached the goal (at least 300 ms behind a deep queue, at most
// 40 ms and no queue finding behind a shallow one), the idle answers, the
// check's length and the rates, the quick check beside the full one.
// Run it through scripts/bench-latency.sh (root; private namespace).
//
//   bench_latency --program <DorselDiagnosisTool> [--runs 5] [--queues 400,10]
//                 [--modes full,quick] [--loads idle,busy] [--hogs 1]
//                 [--down 20] [--up 8]

#include "harness/NetLab.h"
#include "harness/ProgramInHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

namespace {
const int checkingHost = 0;
const int peerHost = 1;
const int checkLimitMs = 200000;

struct Options {
    QString program;
    int runs = 5;
    QList<int> queuesMs = {400, 10};
    QStringList modes = {QStringLiteral("full"), QStringLiteral("quick")};
    QStringList loads = {QStringLiteral("idle"), QStringLiteral("busy")};
    int hogs = 1;
    double downMbit = 20;
    double upMbit = 8;
};

// One check's figures; -1 where the report had none.
struct Check {
    double seconds = -1;
    double idleAnswered = -1;
    double idleMs = -1;
    double downMs = -1;
    double upMs = -1;
    double downRpm = -1;
    double upRpm = -1;
    double downMbit = -1;
    double upMbit = -1;
    double downSeconds = -1;
    double upSeconds = -1;
    bool queueFinding = false;
};

struct Case {
    QString load;
    int queueMs;
    QString mode;
    bool operator<(const Case &o) const { return std::tie(load, queueMs, mode) < std::tie(o.load, o.queueMs, o.mode); }
    bool operator==(const Case &o) const { return load == o.load && queueMs == o.queueMs && mode == o.mode; }
};

double number(const QJsonObject &object, const char *key, double scale = 1)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() / scale : -1;
}

Check readReport(const QByteArray &json, double seconds)
{
    Check c;
    c.seconds = seconds;
    const QJsonObject report = QJsonDocument::fromJson(json).object();
    const QJsonObject latency = report.value("latency").toObject();
    const QJsonObject idle = latency.value("idle").toObject();
    c.idleAnswered = number(idle, "received");
    c.idleMs = number(idle, "medianMs");
    const QJsonObject down = latency.value("download").toObject();
    const QJsonObject up = latency.value("upload").toObject();
    c.downMs = number(down, "medianMs");
    c.upMs = number(up, "medianMs");
    c.downRpm = number(down, "rpm");
    c.upRpm = number(up, "rpm");
    const QJsonObject bandwidth = report.value("bandwidth").toObject();
    const QJsonObject downRate = bandwidth.value("download").toObject();
    const QJsonObject upRate = bandwidth.value("upload").toObject();
    c.downMbit = number(downRate, "bitsPerSecond", 1e6);
    c.upMbit = number(upRate, "bitsPerSecond", 1e6);
    c.downSeconds = number(downRate, "durationMs", 1000);
    c.upSeconds = number(upRate, "durationMs", 1000);
    for (const QJsonValue &finding : report.value("diagnosis").toArray())
        c.queueFinding = c.queueFinding || finding.toObject().value("id").toString() == QLatin1String("queue-grows");
    return c;
}

bool shape(NetLab &lab, int host, double mbit, int queueMs)
{
    return lab.runOutside(QStringLiteral("tc qdisc replace dev %1 root tbf rate %2mbit burst 32kbit latency %3ms")
                              .arg(lab.legName(host)).arg(mbit).arg(queueMs)) == 0;
}

QString loadAverage()
{
    QProcess uptime;
    uptime.start(QStringLiteral("uptime"), {});
    uptime.waitForFinished();
    return QString::fromLocal8Bit(uptime.readAll()).trimmed();
}

QList<double> known(QList<double> values)
{
    values.removeAll(-1);
    std::sort(values.begin(), values.end());
    return values;
}

double median(const QList<double> &all)
{
    const QList<double> values = known(all);
    if (values.isEmpty())
        return -1;
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

double smallest(const QList<double> &all)
{
    const QList<double> values = known(all);
    return values.isEmpty() ? -1 : values.first();
}

double largest(const QList<double> &all)
{
    const QList<double> values = known(all);
    return values.isEmpty() ? -1 : values.last();
}

QList<double> each(const QList<Check> &checks, double Check::*field)
{
    QList<double> values;
    for (const Check &c : checks)
        values << c.*field;
    return values;
}

// Busy shells beside the checks, ended with the case.
class Hogs
{
public:
    explicit Hogs(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto hog = std::make_unique<QProcess>();
            hog->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            hog->waitForStarted();
            hogs.push_back(std::move(hog));
        }
    }
    ~Hogs()
    {
        for (auto &hog : hogs) {
            hog->kill();
            hog->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> hogs;
};

Check runCheck(NetLab &lab, const Options &o, const QString &mode)
{
    QStringList arguments{QStringLiteral("--check"), lab.address(peerHost), QStringLiteral("--json")};
    if (mode == QLatin1String("quick"))
        arguments << QStringLiteral("--quick");
    QElapsedTimer clock;
    clock.start();
    ProgramInHost check(lab, checkingHost, checkingHost, o.program, arguments);
    check.waitForExit(checkLimitMs);
    return readReport(check.process.readAllStandardOutput(), double(clock.elapsed()) / 1000);
}

QString figure(double value, int decimals = 0)
{
    return value < 0 ? QStringLiteral("-") : QString::number(value, 'f', decimals);
}

// A run reached the goal: a deep queue shows in the round trips each way,
// a shallow one does not, nor in the findings.
bool reachedGoal(int queueMs, const Check &k)
{
    if (queueMs >= 100)
        return k.downMs >= 300 && k.upMs >= 300;
    return k.downMs >= 0 && k.downMs <= 40 && k.upMs >= 0 && k.upMs <= 40 && !k.queueFinding;
}

int table(const Options &o)
{
    NetLab lab(2);
    if (!lab.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(lab.errorString()));
        return 1;
    }
    lab.enter(checkingHost);
    std::printf("program: %s\nlink: %g Mbit/s down, %g Mbit/s up\nload before: %s\n", qPrintable(o.program), o.downMbit,
                o.upMbit, qPrintable(loadAverage()));
    std::fflush(stdout);

    QMap<Case, QList<Check>> results;
    QList<Case> cases;
    for (const QString &load : o.loads) {
        std::unique_ptr<Hogs> hogs;
        if (load == QLatin1String("busy"))
            hogs = std::make_unique<Hogs>(o.hogs);
        for (int queueMs : o.queuesMs) {
            if (!shape(lab, checkingHost, o.downMbit, queueMs) || !shape(lab, peerHost, o.upMbit, queueMs)) {
                std::fprintf(stderr, "tc failed\n");
                return 1;
            }
            ProgramInHost peer(lab, peerHost, checkingHost, o.program, {QStringLiteral("--serve")});
            if (!peer.started() || !peer.serving()) {
                std::fprintf(stderr, "the peer did not start\n");
                return 1;
            }
            for (int run = 0; run < o.runs; ++run) {
                for (const QString &mode : o.modes) {
                    const Case c{load, queueMs, mode};
                    if (!cases.contains(c))
                        cases << c;
                    const Check k = runCheck(lab, o, mode);
                    results[c] << k;
                    std::printf("%s, %d ms queue, %s, run %d: %.1f s; idle %s answered, %s ms; under load down %s ms "
                                "(%s RPM), up %s ms (%s RPM); queue finding %s; %s / %s Mbit/s in %s / %s s\n",
                                qPrintable(load), queueMs, qPrintable(mode), run + 1, k.seconds,
                                qPrintable(figure(k.idleAnswered)), qPrintable(figure(k.idleMs, 2)),
                                qPrintable(figure(k.downMs)), qPrintable(figure(k.downRpm)), qPrintable(figure(k.upMs)),
                                qPrintable(figure(k.upRpm)), k.queueFinding ? "yes" : "no",
                                qPrintable(figure(k.downMbit, 2)), qPrintable(figure(k.upMbit, 2)),
                                qPrintable(figure(k.downSeconds, 1)), qPrintable(figure(k.upSeconds, 1)));
                    std::fflush(stdout);
                }
            }
        }
    }

    std::printf("\nover %d runs a case: round trips under load (median of the runs, smallest run), the runs that "
                "reached the goal (deep: at least 300 ms each way; shallow: at most 40 ms each way and no queue "
                "finding), the fewest idle answers, the check's length (median, longest) and the rates and "
                "lengths of each direction (medians)\n",
                o.runs);
    std::printf("| machine | queue ms | check | down ms (min) | up ms (min) | goal | queue finding | idle answers "
                "| check s (max) | down Mbit/s | up Mbit/s | down s | up s |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Case &c : std::as_const(cases)) {
        const QList<Check> &checks = results[c];
        int reached = 0;
        int findings = 0;
        for (const Check &k : checks) {
            reached += reachedGoal(c.queueMs, k) ? 1 : 0;
            findings += k.queueFinding ? 1 : 0;
        }
        const qlonglong n = checks.size();
        std::printf("| %s | %d | %s | %s (%s) | %s (%s) | %d of %lld | %d of %lld | %s | %s (%s) | %s | %s | %s | %s |\n",
                    qPrintable(c.load), c.queueMs, qPrintable(c.mode), qPrintable(figure(median(each(checks, &Check::downMs)))),
                    qPrintable(figure(smallest(each(checks, &Check::downMs)))),
                    qPrintable(figure(median(each(checks, &Check::upMs)))),
                    qPrintable(figure(smallest(each(checks, &Check::upMs)))), reached, n, findings, n,
                    qPrintable(figure(smallest(each(checks, &Check::idleAnswered)))),
                    qPrintable(figure(median(each(checks, &Check::seconds)), 1)),
                    qPrintable(figure(largest(each(checks, &Check::seconds)), 1)),
                    qPrintable(figure(median(each(checks, &Check::downMbit)), 2)),
                    qPrintable(figure(median(each(checks, &Check::upMbit)), 2)),
                    qPrintable(figure(median(each(checks, &Check::downSeconds)), 1)),
                    qPrintable(figure(median(each(checks, &Check::upSeconds)), 1)));
    }
    std::printf("load after: %s\n", qPrintable(loadAverage()));
    return 0;
}

QList<int> intList(const QString &text)
{
    QList<int> values;
    for (const QString &part : text.split(QLatin1Char(',')))
        values << part.toInt();
    return values;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    Options o;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString &name = args.at(i);
        const QString &value = args.at(i + 1);
        if (name == QLatin1String("--program"))
            o.program = value;
        else if (name == QLatin1String("--runs"))
            o.runs = value.toInt();
        else if (name == QLatin1String("--queues"))
            o.queuesMs = intList(value);
        else if (name == QLatin1String("--modes"))
            o.modes = value.split(QLatin1Char(','));
        else if (name == QLatin1String("--loads"))
            o.loads = value.split(QLatin1Char(','));
        else if (name == QLatin1String("--hogs"))
            o.hogs = value.toInt();
        else if (name == QLatin1String("--down"))
            o.downMbit = value.toDouble();
        else if (name == QLatin1String("--up"))
            o.upMbit = value.toDouble();
    }
    if (o.program.isEmpty()) {
        std::fprintf(stderr, "usage: bench_latency --program <DorselDiagnosisTool> [options]\n");
        return 2;
    }
    return table(o);
}
