#include "TestLength.h"
#include "harness/NetLab.h"
#include "harness/ProgramInHost.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// --serve as its own Prometheus exporter between lab hosts: real
// Prometheus scraping two instances over a shaped link, and the endpoint's
// answers to busy, refused and malformed requests. Host 0 is the scraper,
// host 1 the probing instance, host 2 the probed one.
class TestExporter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void prometheusScrapesProbes();
    void busyAndWithdrawnProbes();
    void refusedTargets_data();
    void refusedTargets();
    void malformedRequests_data();
    void malformedRequests();
    void servedCounters_data();
    void servedCounters();
    void metricsPortTaken();

private:
    std::unique_ptr<NetLab> lab;
};

namespace {
const int scraperHost = 0;
const int probingHost = 1;
const int probedHost = 2;
const QString scraperAddress = QStringLiteral("192.0.2.1");
const QString probingAddress = QStringLiteral("192.0.2.2");
const QString probedAddress = QStringLiteral("192.0.2.3");
const quint16 metricsPort = 9559;
const quint16 prometheusPort = 9090;
const QString program = QStringLiteral(DORSEL_PROGRAM);
// A UPnP stage of a few seconds and a short measurement each way
// (TestLength), with room for a busy machine.
const int probeMs = 90000;

QStringList exporterArguments(const QStringList &more = {})
{
    return QStringList{QStringLiteral("--serve"), QStringLiteral("--metrics"), QString::number(metricsPort),
                       QStringLiteral("--metrics-address"), QStringLiteral("0.0.0.0")}
        + TestLength::options() + more;
}

// An instance serving with its endpoint on, in `host`; null when it did not
// come up.
std::unique_ptr<ProgramInHost> exporterIn(NetLab &lab, int host, const QStringList &more = {})
{
    auto instance = std::make_unique<ProgramInHost>(lab, host, scraperHost, program, exporterArguments(more));
    if (!instance->started() || !instance->serving()
        || !waitInHost(lab, host, QStringLiteral("ss -ltn | grep -q ':%1 '").arg(metricsPort)))
        return nullptr;
    return instance;
}

// One HTTP exchange, read until the server closes; driven by the event
// loop, so that several can be under way at once.
class HttpClient
{
public:
    void start(const QString &address, quint16 port, const QByteArray &request)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(address, port);
        socket.write(request);
        clock.start();
    }
    bool finished() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    bool waitFinished(int timeoutMs) { return QTest::qWaitFor([this] { return finished(); }, timeoutMs); }
    void close() { socket.abort(); }

    QByteArray statusLine() const { return received.left(received.indexOf("\r\n")); }
    QByteArray body() const
    {
        const int end = received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : received.mid(end + 4);
    }
    qint64 elapsedMs() const { return clock.elapsed(); }

    QByteArray received;

private:
    QTcpSocket socket;
    QElapsedTimer clock;
};

QByteArray getRequest(const QByteArray &target, const QByteArray &extraHeaders = QByteArray())
{
    return "GET " + target + " HTTP/1.1\r\nHost: exporter\r\n" + extraHeaders + "\r\n";
}

// A whole GET, answered within `timeoutMs`; its client, finished or not.
std::unique_ptr<HttpClient> get(const QString &address, quint16 port, const QByteArray &target,
                                const QByteArray &extraHeaders = QByteArray(), int timeoutMs = 10000)
{
    auto client = std::make_unique<HttpClient>();
    client->start(address, port, getRequest(target, extraHeaders));
    client->waitFinished(timeoutMs);
    return client;
}

// What `promtool check metrics` says of an exposition: empty when clean.
QString promtoolProblems(const QByteArray &exposition)
{
    QProcess promtool;
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!promtool.waitForStarted())
        return QStringLiteral("promtool did not start (is Debian's prometheus package installed?)");
    promtool.write(exposition);
    promtool.closeWriteChannel();
    promtool.waitForFinished(30000);
    const QString said = QString::fromUtf8(promtool.readAll()).trimmed();
    if (promtool.exitStatus() != QProcess::NormalExit || promtool.exitCode() != 0)
        return QStringLiteral("exit %1: %2").arg(promtool.exitCode()).arg(said);
    return said;
}

// The value of the sample whose line begins with `start` (name and labels
// as written), or -1.
double sampleValue(const QByteArray &exposition, const QString &name, const QStringList &labels = {})
{
    for (const QByteArray &raw : exposition.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!line.startsWith(name + QLatin1Char('{')) && !line.startsWith(name + QLatin1Char(' ')))
            continue;
        bool all = true;
        for (const QString &label : labels)
            all = all && line.contains(label);
        if (all)
            return line.section(QLatin1Char(' '), -1).toDouble();
    }
    return -1;
}

// Real Prometheus in the scraper's host, with a scrape config of its own.
class PrometheusInHost
{
public:
    PrometheusInHost(NetLab &lab, const QByteArray &config) : lab(lab)
    {
        QFile file(dir.filePath(QStringLiteral("prometheus.yml")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
            return;
        file.close();
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(dir.filePath(QStringLiteral("prometheus.log")));
        process.start(QStringLiteral("prometheus"),
                      {QStringLiteral("--config.file=") + file.fileName(),
                       QStringLiteral("--storage.tsdb.path=") + dir.filePath(QStringLiteral("data")),
                       QStringLiteral("--web.listen-address=%1:%2").arg(scraperAddress).arg(prometheusPort)});
    }
    ~PrometheusInHost()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
    }

    bool ready()
    {
        return process.waitForStarted() && QTest::qWaitFor([this] {
                   return get(scraperAddress, prometheusPort, "/-/ready")->statusLine().contains(" 200 ");
               }, 30000);
    }

    // The result of an instant query: its series, each {"metric", "value"}.
    QJsonArray query(const QString &expression)
    {
        const QByteArray target = "/api/v1/query?query=" + QUrl::toPercentEncoding(expression);
        const auto client = get(scraperAddress, prometheusPort, target);
        lastAnswer = client->body();
        return QJsonDocument::fromJson(lastAnswer).object().value(QStringLiteral("data")).toObject()
            .value(QStringLiteral("result")).toArray();
    }

    // The first series' value, once the query has one within `timeoutMs`;
    // NaN when none came.
    double waitForValue(const QString &expression, int timeoutMs)
    {
        double value = qQNaN();
        (void)QTest::qWaitFor([&] {
            const QJsonArray result = query(expression);
            if (result.isEmpty())
                return false;
            value = result.first().toObject().value(QStringLiteral("value")).toArray().at(1).toString().toDouble();
            return true;
        }, timeoutMs);
        qInfo().noquote() << "query" << expression << "answered" << QString::fromUtf8(lastAnswer);
        return value;
    }

    QString log() const
    {
        QFile file(dir.filePath(QStringLiteral("prometheus.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QProcess process;
    QByteArray lastAnswer;

private:
    NetLab &lab;
    QTemporaryDir dir;
};

// The multi-target form: /probe of the probed instance through the
// probing one, and both instances' own counters.
QByteArray scrapeConfig()
{
    return QStringLiteral(
               "global:\n"
               "  scrape_interval: 5s\n"
               "scrape_configs:\n"
               "  - job_name: dorsel\n"
               "    static_configs:\n"
               "      - targets: ['%1:%3', '%2:%3']\n"
               "  - job_name: dorsel-probe\n"
               "    metrics_path: /probe\n"
               "    scrape_interval: 45s\n"
               "    scrape_timeout: 44s\n"
               "    static_configs:\n"
               "      - targets: ['%2']\n"
               "    relabel_configs:\n"
               "      - source_labels: [__address__]\n"
               "        target_label: __param_target\n"
               "      - source_labels: [__param_target]\n"
               "        target_label: instance\n"
               "      - target_label: __address__\n"
               "        replacement: %1:%3\n")
        .arg(probingAddress, probedAddress)
        .arg(metricsPort)
        .toUtf8();
}

// What each instance receives, held to `rate` behind a short queue, which a
// measurement of a few seconds does not see draining.
bool shapeTowards(NetLab &lab, int host, const QString &rate)
{
    return lab.runOutside(QStringLiteral("tc qdisc add dev %1 root tbf rate %2 burst 32kbit latency 50ms")
                              .arg(lab.legName(host), rate)) == 0;
}
}

void TestExporter::init()
{
    lab = std::make_unique<NetLab>(3);
    NETLAB_VERIFY(*lab);
    lab->enter(scraperHost);
}

void TestExporter::cleanup()
{
    lab->leave();
    lab.reset();
}

// Prometheus probes one instance through the other over a link shaped to
// 3 Mbit/s each way and keeps what the check found; the stored series,
// read back through its query API, hold the shaped rate, the check's
// result and both instances' counters.
void TestExporter::prometheusScrapesProbes()
{
    QVERIFY(shapeTowards(*lab, probingHost, QStringLiteral("3mbit")));
    QVERIFY(shapeTowards(*lab, probedHost, QStringLiteral("3mbit")));
    const auto probed = exporterIn(*lab, probedHost);
    QVERIFY(probed);
    const auto probing = exporterIn(*lab, probingHost);
    QVERIFY(probing);

    // Prometheus stops before the endpoints are asked directly, so that no
    // probe of its own holds the next one up.
    {
        PrometheusInHost prometheus(*lab, scrapeConfig());
        QVERIFY2(prometheus.ready(), qPrintable(prometheus.log()));

        const QString probedInstance = QStringLiteral("instance=\"%1\"").arg(probedAddress);
        const QString probedCounters = QStringLiteral("instance=\"%1:%2\"").arg(probedAddress).arg(metricsPort);
        const QString probingCounters = QStringLiteral("instance=\"%1:%2\"").arg(probingAddress).arg(metricsPort);
        const double passed =
            prometheus.waitForValue(QStringLiteral("dorsel_probe_passed{%1}").arg(probedInstance), 150000);
        QVERIFY2(passed == 1, qPrintable(prometheus.log() + QString::fromUtf8(probing->log())));
        // 3 Mbit/s of 1500-byte packets hold 2.94 Mbit/s of 1472-byte
        // datagrams (367 kB/s); a measurement of a few seconds is read within
        // 10 %.
        const QString rate = QStringLiteral("dorsel_probe_bandwidth_bytes_per_second{%1,direction=\"%2\"}");
        const double download = prometheus.waitForValue(rate.arg(probedInstance, QStringLiteral("download")), 10000);
        QVERIFY2(download > 2.65e6 / 8 && download < 3.25e6 / 8, qPrintable(QString::number(download)));
        const double upload = prometheus.waitForValue(rate.arg(probedInstance, QStringLiteral("upload")), 10000);
        QVERIFY2(upload > 2.65e6 / 8 && upload < 3.25e6 / 8, qPrintable(QString::number(upload)));
        QCOMPARE(prometheus.waitForValue(QStringLiteral("sum(dorsel_probe_stage_result{%1,result=\"passed\"})")
                                             .arg(probedInstance), 10000),
                 3.0);
        // One verdict held, of the three.
        QCOMPARE(prometheus.waitForValue(QStringLiteral("sum(dorsel_probe_verdict{%1})").arg(probedInstance), 10000),
                 1.0);
        QVERIFY(prometheus.waitForValue(QStringLiteral("dorsel_probe_round_trip_seconds{%1,phase=\"download\"}")
                                            .arg(probedInstance), 10000) > 0);

        // The counters: the probed instance served the measurements, the
        // probing one counted its probe.
        QVERIFY(prometheus.waitForValue(
                    QStringLiteral("dorsel_served_tests_total{%1,kind=\"download\",outcome=\"stopped_by_peer\"}")
                        .arg(probedCounters),
                    20000)
                >= 1);
        QVERIFY(prometheus.waitForValue(
                    QStringLiteral("dorsel_served_bytes_total{%1,direction=\"sent\"}").arg(probedCounters), 20000)
                > 1e6);
        QVERIFY(prometheus.waitForValue(
                    QStringLiteral("dorsel_probes_total{%1,ending=\"passed\"}").arg(probingCounters), 20000)
                >= 1);
        QVERIFY(prometheus.waitForValue(QStringLiteral("process_resident_memory_bytes{job=\"dorsel\"}"), 20000)
                > 1e6);
    }

    // Both endpoints' answers pass promtool's checks.
    const auto metrics = get(probingAddress, metricsPort, "/metrics");
    QVERIFY(metrics->statusLine().contains(" 200 "));
    QCOMPARE(promtoolProblems(metrics->body()), QString());
    const auto probe = get(probingAddress, metricsPort, "/probe?target=" + probedAddress.toLatin1(),
                           "X-Prometheus-Scrape-Timeout-Seconds: 85\r\n", probeMs);
    QVERIFY2(probe->statusLine().contains(" 200 "), probe->received.constData());
    QCOMPARE(promtoolProblems(probe->body()), QString());
    qInfo().noquote() << "/probe answered:\n" << QString::fromUtf8(probe->body());
}

// One check at a time: a second probe waits its scrape timeout, then gets
// 503; the first one's answer follows. A scraper that goes away ends its
// check as an interruption does.
void TestExporter::busyAndWithdrawnProbes()
{
    const auto probed = exporterIn(*lab, probedHost);
    QVERIFY(probed);
    const auto probing = exporterIn(*lab, probingHost);
    QVERIFY(probing);
    const QByteArray target = "/probe?target=" + probedAddress.toLatin1();

    HttpClient first;
    first.start(probingAddress, metricsPort, getRequest(target, "X-Prometheus-Scrape-Timeout-Seconds: 85\r\n"));
    QTest::qWait(500);
    HttpClient second;
    second.start(probingAddress, metricsPort, getRequest(target, "X-Prometheus-Scrape-Timeout-Seconds: 2\r\n"));
    // While the second waits, /metrics tells so.
    QTest::qWait(500);
    const auto during = get(probingAddress, metricsPort, "/metrics");
    QCOMPARE(sampleValue(during->body(), QStringLiteral("dorsel_probe_running")), 1.0);
    QCOMPARE(sampleValue(during->body(), QStringLiteral("dorsel_probes_waiting")), 1.0);

    QVERIFY(second.waitFinished(10000));
    QVERIFY2(second.statusLine() == "HTTP/1.1 503 Service Unavailable", second.received.constData());
    QVERIFY2(second.elapsedMs() >= 1900 && second.elapsedMs() < 8000, qPrintable(QString::number(second.elapsedMs())));
    QVERIFY(first.waitFinished(probeMs));
    QVERIFY2(first.statusLine() == "HTTP/1.1 200 OK", first.received.constData());
    QCOMPARE(sampleValue(first.body(), QStringLiteral("dorsel_probe_passed")), 1.0);

    // A third scraper leaves during its check: the check stops, and the
    // next probe runs at once.
    HttpClient leaving;
    leaving.start(probingAddress, metricsPort, getRequest(target, "X-Prometheus-Scrape-Timeout-Seconds: 85\r\n"));
    QTest::qWait(3000);
    leaving.close();
    QTRY_VERIFY_WITH_TIMEOUT(
        sampleValue(get(probingAddress, metricsPort, "/metrics")->body(), QStringLiteral("dorsel_probes_total"),
                    {QStringLiteral("ending=\"interrupted\"")}) == 1,
        5000);
    const auto after = get(probingAddress, metricsPort, "/metrics");
    QCOMPARE(sampleValue(after->body(), QStringLiteral("dorsel_probe_running")), 0.0);
    QCOMPARE(sampleValue(after->body(), QStringLiteral("dorsel_probes_total"), {QStringLiteral("ending=\"busy\"")}), 1.0);
    QCOMPARE(sampleValue(after->body(), QStringLiteral("dorsel_probes_total"), {QStringLiteral("ending=\"passed\"")}),
             1.0);
    // The log file follows within a moment.
    QTRY_VERIFY(probing->log().contains("MetricsEndpoint : Probe withdrawn by its scraper, check interrupted"));
    // Its report says so too.
    const QStringList reports = QDir(probing->logFolder()).entryList({QStringLiteral("*report*.json")}, QDir::Files,
                                                                     QDir::Name);
    QCOMPARE(reports.size(), 2);
    QFile last(QDir(probing->logFolder()).filePath(reports.last()));
    QVERIFY(last.open(QIODevice::ReadOnly));
    QVERIFY(QJsonDocument::fromJson(last.readAll()).object().value(QStringLiteral("interrupted")).toBool());
}

void TestExporter::refusedTargets_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");

    QTest::newRow("beyond the directly connected subnets")
        << QStringList() << QStringLiteral("203.0.113.5")
        << QStringLiteral("203.0.113.5 is not on a network this machine is directly connected to");
    QTest::newRow("outside the allowed networks")
        << QStringList{QStringLiteral("--metrics-allow"), QStringLiteral("198.51.100.0/24")} << probedAddress
        << QStringLiteral("192.0.2.3 is not in the allowed networks (198.51.100.0/24)");
    QTest::newRow("its own address") << QStringList() << probingAddress << QStringLiteral("Can not test with self!");
    QTest::newRow("loopback") << QStringList() << QStringLiteral("127.0.0.1")
                              << QStringLiteral("Can not test with a loopback address");
    QTest::newRow("a host name") << QStringList() << QStringLiteral("peer.lan")
                                 << QStringLiteral("Invalid IP address!");
}

// A target that cannot be checked gets 400 and the reason at once, and no
// check runs.
void TestExporter::refusedTargets()
{
    QFETCH(QStringList, options);
    QFETCH(QString, target);
    QFETCH(QString, reason);

    const auto probing = exporterIn(*lab, probingHost, options);
    QVERIFY(probing);
    const auto client = get(probingAddress, metricsPort, "/probe?target=" + QUrl::toPercentEncoding(target));
    QVERIFY(client->finished());
    QCOMPARE(client->statusLine(), QByteArray("HTTP/1.1 400 Bad Request"));
    QVERIFY2(client->body().contains(reason.toUtf8()), client->body().constData());
    const auto metrics = get(probingAddress, metricsPort, "/metrics");
    QCOMPARE(sampleValue(metrics->body(), QStringLiteral("dorsel_probe_running")), 0.0);
    QTRY_VERIFY(probing->log().contains("MetricsEndpoint : Refuse probe from " + scraperAddress.toLatin1()));
    QVERIFY(!probing->log().contains("Probe checks"));
}

void TestExporter::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");

    QTest::newRow("probe without a target") << getRequest("/probe") << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("empty target") << getRequest("/probe?target=") << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("two targets") << getRequest("/probe?target=192.0.2.3&target=192.0.2.3")
                                 << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("undecodable target") << getRequest("/probe?target=%ff%fe")
                                        << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("no version") << QByteArray("GET /metrics\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("header without a colon") << QByteArray("GET /metrics HTTP/1.1\r\nHost exporter\r\n\r\n")
                                            << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("POST") << QByteArray("POST /probe?target=192.0.2.3 HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
                          << QByteArray("HTTP/1.1 405 Method Not Allowed");
    QTest::newRow("unknown path") << getRequest("/metricz") << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("oversized head") << getRequest("/metrics", "X-Filler: " + QByteArray(9000, 'a') + "\r\n")
                                    << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
    QTest::newRow("oversized and never ended") << QByteArray(20000, 'G')
                                               << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
    QTest::newRow("the index") << getRequest("/") << QByteArray("HTTP/1.1 200 OK");
}

void TestExporter::malformedRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);

    const auto probing = exporterIn(*lab, probingHost);
    QVERIFY(probing);
    HttpClient client;
    client.start(probingAddress, metricsPort, request);
    QVERIFY(client.waitFinished(10000));
    QCOMPARE(client.statusLine(), statusLine);
    // The endpoint still answers.
    QVERIFY(get(probingAddress, metricsPort, "/metrics")->statusLine().contains(" 200 "));
    QCOMPARE(sampleValue(get(probingAddress, metricsPort, "/metrics")->body(), QStringLiteral("dorsel_probe_running")),
             0.0);
}

void TestExporter::servedCounters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");

    const auto kind = [](const char *kind, const char *outcome) {
        return QStringList{QStringLiteral("kind=\"%1\"").arg(QLatin1String(kind)),
                           QStringLiteral("outcome=\"%1\"").arg(QLatin1String(outcome))};
    };
    const QString served = QStringLiteral("dorsel_served_tests_total");
    QTest::newRow("the four test ports greeted") << served << kind("greeting", "greeted") << 4.0 << 1e9;
    QTest::newRow("echo probes answered") << served << kind("echo", "answered") << 1.0 << 1e9;
    QTest::newRow("the facts told once") << served << kind("facts", "answered") << 1.0 << 1.0;
    QTest::newRow("the download served once") << served << kind("download", "stopped_by_peer") << 1.0 << 1.0;
    QTest::newRow("the upload served once") << served << kind("upload", "stopped_by_peer") << 1.0 << 1.0;
    QTest::newRow("no test turned away") << served << kind("download", "busy") << -1.0 << -1.0;
    QTest::newRow("bytes sent") << QStringLiteral("dorsel_served_bytes_total")
                                << QStringList{QStringLiteral("direction=\"sent\"")} << 1e5 << 1e12;
    QTest::newRow("bytes received") << QStringLiteral("dorsel_served_bytes_total")
                                    << QStringList{QStringLiteral("direction=\"received\"")} << 1e5 << 1e12;
    QTest::newRow("no probe of its own") << QStringLiteral("dorsel_probes_total")
                                         << QStringList{QStringLiteral("ending=\"passed\"")} << 0.0 << 0.0;
    QTest::newRow("refusals counted from zero") << QStringLiteral("dorsel_refusals_total")
                                                << QStringList{QStringLiteral("reason=\"connection_limit\"")} << 0.0
                                                << 0.0;
    QTest::newRow("open descriptors") << QStringLiteral("process_open_fds") << QStringList() << 5.0 << 1000.0;
}

// A whole check from another host against an instance, then that
// instance's counters, one row each.
void TestExporter::servedCounters()
{
    QFETCH(QString, name);
    QFETCH(QStringList, labels);
    QFETCH(double, least);
    QFETCH(double, most);

    // The check runs once, for every row.
    static QByteArray counters;
    if (counters.isEmpty()) {
        const auto probed = exporterIn(*lab, probedHost);
        QVERIFY(probed);
        ProgramInHost check(*lab, scraperHost, scraperHost, program,
                            QStringList{QStringLiteral("--check"), probedAddress} + TestLength::options());
        QCOMPARE(check.waitForExit(probeMs), 0);
        // The last lines of a test come as its connection closes.
        QTest::qWait(1000);
        const auto metrics = get(probedAddress, metricsPort, "/metrics");
        QVERIFY(metrics->statusLine().contains(" 200 "));
        counters = metrics->body();
        QCOMPARE(promtoolProblems(counters), QString());
        qInfo().noquote() << "/metrics after a check:\n" << QString::fromUtf8(counters);
    }
    const double value = sampleValue(counters, name, labels);
    QVERIFY2(value >= least && value <= most, qPrintable(QString::number(value)));
}

// Another program holds the metrics port: --serve says so and ends, as it
// does for its test ports.
void TestExporter::metricsPortTaken()
{
    QTcpServer holder;
    lab->enter(probingHost);
    const bool held = holder.listen(QHostAddress::AnyIPv4, metricsPort);
    lab->enter(scraperHost);
    QVERIFY(held);
    QTemporaryDir home;
    QByteArray said;
    QCOMPARE(lab->run(probingHost,
                      QStringLiteral("HOME=%1 %2 %3").arg(home.path(), program, exporterArguments().join(QLatin1Char(' '))),
                      &said, 30000),
             1);
    QVERIFY2(said.startsWith("Cannot serve metrics on 0.0.0.0 TCP port 9559: "), said.constData());
}

QTEST_GUILESS_MAIN(TestExporter)
#include "tst_exporter.moc"
