#include "common/Refusals.h"
#include "exporter/InstanceMetrics.h"
#include "exporter/ProcessFigures.h"

#include <QTest>


// What /metrics counts: the tests served, by kind and outcome, and their
// bytes; the refusals by reason; the probes by ending; the process.
class TestInstanceMetrics : public QObject
{
    Q_OBJECT

private slots:
    void servedTests_data();
    void servedTests();
    void refusalsAndProbes();
    void processFigures();
    void startTime_data();
    void startTime();
    void resident_data();
    void resident();
};

namespace {
const QString peer = QStringLiteral("192.0.2.1");

// The sample lines, labels in name order.
QStringList samples(const Exposition::Families &families)
{
    QStringList lines;
    for (const QByteArray &line : Exposition::text(families).split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QString text = QString::fromUtf8(line);
        const int open = text.indexOf(QLatin1Char('{'));
        if (open >= 0) {
            const int close = text.lastIndexOf(QLatin1Char('}'));
            QStringList labels = text.mid(open + 1, close - open - 1).split(QLatin1Char(','));
            labels.sort();
            text = text.left(open) + QLatin1Char('{') + labels.join(QLatin1Char(',')) + text.mid(close);
        }
        lines.append(text);
    }
    return lines;
}
}

void TestInstanceMetrics::servedTests_data()
{
    QTest::addColumn<QList<ServedTest>>("tests");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a port probe")
        << QList<ServedTest>{ServedTest::greeting(peer, 8557), ServedTest::greeting(peer, 8558),
                             ServedTest::greeting(peer, 9527), ServedTest::greeting(peer, 9528)}
        << QStringList{QStringLiteral("dorsel_served_tests_total{kind=\"greeting\",outcome=\"greeted\"} 4"),
                       QStringLiteral("dorsel_served_bytes_total{direction=\"sent\"} 0"),
                       QStringLiteral("dorsel_served_bytes_total{direction=\"received\"} 0")};
    QTest::newRow("echoes and the facts")
        << QList<ServedTest>{ServedTest::echo(peer, 6970), ServedTest::echo(peer, 6970), ServedTest::factsTold(peer)}
        << QStringList{QStringLiteral("dorsel_served_tests_total{kind=\"echo\",outcome=\"answered\"} 2"),
                       QStringLiteral("dorsel_served_tests_total{kind=\"facts\",outcome=\"answered\"} 1")};
    QTest::newRow("a whole check's measurements: sent and received")
        << QList<ServedTest>{ServedTest::udpBandwidth(peer, UdpBandwidthServer::Ending::StoppedByPeer, 40000, 100000000),
                             ServedTest::udpUpload(peer, UdpBandwidthServer::Ending::StoppedByPeer, 40000, 40000000)}
        << QStringList{QStringLiteral("dorsel_served_tests_total{kind=\"download\",outcome=\"stopped_by_peer\"} 1"),
                       QStringLiteral("dorsel_served_tests_total{kind=\"upload\",outcome=\"stopped_by_peer\"} 1"),
                       QStringLiteral("dorsel_served_bytes_total{direction=\"sent\"} 100000000"),
                       QStringLiteral("dorsel_served_bytes_total{direction=\"received\"} 40000000")};
    QTest::newRow("turned away and cut short")
        << QList<ServedTest>{ServedTest::udpBandwidth(peer, UdpBandwidthServer::Ending::Busy, 0),
                             ServedTest::udpBandwidth(peer, UdpBandwidthServer::Ending::PeerSilent, 10500, 3000),
                             ServedTest::udpUpload(peer, UdpBandwidthServer::Ending::TimeLimit, 60000, 5000),
                             ServedTest::tcpBandwidth(peer, BandwidthSender::Ending::Stalled, 65536, 5000),
                             ServedTest::udpBandwidth(peer, UdpBandwidthServer::Ending::InvalidPort, 0)}
        << QStringList{QStringLiteral("dorsel_served_tests_total{kind=\"download\",outcome=\"busy\"} 1"),
                       QStringLiteral("dorsel_served_tests_total{kind=\"download\",outcome=\"peer_silent\"} 1"),
                       QStringLiteral("dorsel_served_tests_total{kind=\"download\",outcome=\"invalid_port\"} 1"),
                       QStringLiteral("dorsel_served_tests_total{kind=\"upload\",outcome=\"time_limit\"} 1"),
                       QStringLiteral("dorsel_served_tests_total{kind=\"tcp_bandwidth\",outcome=\"stalled\"} 1"),
                       QStringLiteral("dorsel_served_bytes_total{direction=\"sent\"} 68536"),
                       QStringLiteral("dorsel_served_bytes_total{direction=\"received\"} 5000")};
}

void TestInstanceMetrics::servedTests()
{
    QFETCH(QList<ServedTest>, tests);
    QFETCH(QStringList, expected);

    InstanceMetrics metrics;
    for (const ServedTest &test : tests)
        metrics.noteServed(test);
    const QStringList lines = samples(metrics.collect(false, 0));
    for (const QString &line : expected)
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + lines.join(QLatin1Char('\n'))));
    // Nothing counted that was not served.
    int servedSeries = 0;
    for (const QString &line : lines)
        servedSeries += line.startsWith(QLatin1String("dorsel_served_tests_total")) ? 1 : 0;
    int expectedSeries = 0;
    for (const QString &line : expected)
        expectedSeries += line.startsWith(QLatin1String("dorsel_served_tests_total")) ? 1 : 0;
    QCOMPARE(servedSeries, expectedSeries);
}

void TestInstanceMetrics::refusalsAndProbes()
{
    InstanceMetrics metrics;
    const auto refusals = [&metrics](const char *reason) {
        const QString name = QStringLiteral("dorsel_refusals_total{reason=\"%1\"} ").arg(QLatin1String(reason));
        for (const QString &line : samples(metrics.collect(false, 0))) {
            if (line.startsWith(name))
                return line.mid(name.size()).toDouble();
        }
        return -1.0;
    };
    const double budgetBefore = refusals("answer_budget");
    const double subnetBefore = refusals("off_subnet");
    QVERIFY(budgetBefore >= 0);
    QVERIFY(refusals("connection_limit") >= 0);
    Refusals::count(Refusals::Reason::AnswerBudget);
    Refusals::count(Refusals::Reason::AnswerBudget);
    Refusals::count(Refusals::Reason::OffSubnet);
    QCOMPARE(refusals("answer_budget"), budgetBefore + 2);
    QCOMPARE(refusals("off_subnet"), subnetBefore + 1);

    metrics.noteProbe(ProbeRunner::Ending::Passed);
    metrics.noteProbe(ProbeRunner::Ending::Busy);
    metrics.noteProbe(ProbeRunner::Ending::Busy);
    const QStringList lines = samples(metrics.collect(true, 2));
    for (const QString &line : {QStringLiteral("dorsel_probes_total{ending=\"passed\"} 1"),
                                QStringLiteral("dorsel_probes_total{ending=\"busy\"} 2"),
                                QStringLiteral("dorsel_probes_total{ending=\"failed\"} 0"),
                                QStringLiteral("dorsel_probes_total{ending=\"interrupted\"} 0"),
                                QStringLiteral("dorsel_probes_total{ending=\"withdrawn\"} 0"),
                                QStringLiteral("dorsel_probe_running 1"), QStringLiteral("dorsel_probes_waiting 2")})
        QVERIFY2(lines.contains(line), qPrintable(line));
}

// This process's own figures, read from /proc.
void TestInstanceMetrics::processFigures()
{
    const ProcessFigures figures = ProcessFigures::ofThisProcess();
    const double now = double(QDateTime::currentSecsSinceEpoch());
    QVERIFY2(figures.startTimeSeconds > now - 3600 && figures.startTimeSeconds <= now + 1,
             qPrintable(QString::number(figures.startTimeSeconds, 'f', 2)));
    QVERIFY(figures.residentBytes > 1024 * 1024);
    // Standard input, output and error at least; one more open shows.
    QVERIFY(figures.openDescriptors >= 3);
    QFile file(QStringLiteral("/proc/self/status"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(ProcessFigures::ofThisProcess().openDescriptors, figures.openDescriptors + 1);

    InstanceMetrics metrics;
    const QStringList lines = samples(metrics.collect(false, 0));
    for (const char *name : {"process_start_time_seconds ", "process_open_fds ", "process_resident_memory_bytes "}) {
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [name](const QString &line) { return line.startsWith(QLatin1String(name)); }),
                 name);
    }
}

void TestInstanceMetrics::startTime_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<QByteArray>("systemStat");
    QTest::addColumn<double>("seconds");

    const QByteArray systemStat("cpu  1 2 3\nbtime 1700000000\nprocesses 5\n");
    QTest::newRow("plain name") << QByteArray("42 (DorselDiagnosi) S 1 42 42 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 3 0 "
                                              "250 1000 100 18446744073709551615\n")
                                << systemStat << 1700000002.5;
    QTest::newRow("name with spaces and parentheses")
        << QByteArray("42 (a) b (c) S 1 42 42 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 3 0 300 1000 100 0\n") << systemStat
        << 1700000003.0;
    QTest::newRow("cut short") << QByteArray("42 (x) S 1 42") << systemStat << -1.0;
    QTest::newRow("no boot time") << QByteArray("42 (x) S 1 42 42 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 3 0 300 1 1\n")
                                  << QByteArray("cpu 1\n") << -1.0;
}

void TestInstanceMetrics::startTime()
{
    QFETCH(QByteArray, stat);
    QFETCH(QByteArray, systemStat);
    QFETCH(double, seconds);
    QCOMPARE(ProcessFigures::startTime(stat, systemStat, 100), seconds);
}

void TestInstanceMetrics::resident_data()
{
    QTest::addColumn<QByteArray>("statm");
    QTest::addColumn<qint64>("bytes");

    QTest::newRow("pages") << QByteArray("12345 2560 300 10 0 500 0\n") << qint64(2560) * 4096;
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    QTest::newRow("one field") << QByteArray("12345\n") << qint64(-1);
}

void TestInstanceMetrics::resident()
{
    QFETCH(QByteArray, statm);
    QFETCH(qint64, bytes);
    QCOMPARE(ProcessFigures::resident(statm, 4096), bytes);
}

QTEST_GUILESS_MAIN(TestInstanceMetrics)
#include "tst_instancemetrics.moc"
