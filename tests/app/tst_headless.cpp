#include "TestLength.h"
#include "gui/CheckDetails.h"
#include "gui/DorselDiagnosisTool.h"
#include "gui/ProgressWidget.h"
#include "harness/NetLab.h"
#include "harness/ProgramInHost.h"
#include "report/LogFolder.h"
#include "reach/UdpServers.h"
#include "report/ReportText.h"

#include <QChart>
#include <QClipboard>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTreeWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <QUdpSocket>

#include <csignal>

// The program without a window (--serve, --check) between lab hosts, and
// the report a check leaves, in the terminal, in files and in the window.
// Each scenario is its own CTest test.
class TestHeadless : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serveAndCheck();
    void workingLatency_data();
    void workingLatency();
    void quickCheckOlderPeer();
    void idleRoundTripsWhenAnswersGoMissing();
    void olderPeer();
    void multicastDroppedAtPeer();
    void multicastDroppedIntoChecker();
    void ssdpAnswersDroppedIntoChecker();
    void windowReportOnShapedLink();
    void usage();
    void terminalWithoutDisplay_data();
    void terminalWithoutDisplay();
    void servedTestLines();
    void servePortsTaken_data();
    void servePortsTaken();
    void thirdInstanceNotCounted();
    void certainFailureDecidedFast_data();
    void certainFailureDecidedFast();
    void interruptedCheck_data();
    void interruptedCheck();
    void windowStartClearsResults();
    void windowFiguresBelongToTheirCheck();
    void windowClosedMidCheck();
    void windowGoodCheck();
    void windowFailedCheck();
    void windowStopInEachStage_data();
    void windowStopInEachStage();
    void backgroundInstanceServes();
    void descriptorLimitRaised();

private:
    std::unique_ptr<NetLab> lab;
    QTemporaryDir home;
};

namespace {
const int checkingHost = 0;
const int peerHost = 1;
const QString peerAddress = QStringLiteral("192.0.2.2");
// A UPnP wait of up to 30 s, then 40 s each way.
const int wholeCheckMs = 150000;
const QString program = QStringLiteral(DORSEL_PROGRAM);

// Shapes what the link delivers to the checking host. Even a healthy link
// is held to a modest rate: unshaped, each measurement would take a core
// of a busy test machine for 40 seconds.
// The link towards `host` shaped to `rate`, with a queue that holds up to
// `queue` of data (a deep one by default, as many routers have).
bool shapeTowards(NetLab &lab, int host, const QString &rate, const QString &queue = QStringLiteral("400ms"))
{
    return lab.runOutside(QStringLiteral("tc qdisc add dev %1 root tbf rate %2 burst 32kbit latency %3")
                              .arg(lab.legName(host), rate, queue)) == 0;
}

// The link towards the checking host shaped to `rate`; the upload toward
// the peer is held to the same rate.
bool shapeTowardsChecker(NetLab &lab, const QString &rate, const QString &queue = QStringLiteral("400ms"))
{
    return shapeTowards(lab, checkingHost, rate, queue) && shapeTowards(lab, peerHost, rate, queue);
}

std::unique_ptr<ProgramInHost> servingPeer(NetLab &lab, const QStringList &options = {})
{
    auto peer = std::make_unique<ProgramInHost>(lab, peerHost, checkingHost, program,
                                                QStringList{QStringLiteral("--serve")} + options);
    if (!peer->started() || !peer->serving())
        return nullptr;
    return peer;
}

// A whole --check from the checking host: its exit status and output; its
// home folder lives as long as this.
struct CheckRun {
    std::unique_ptr<ProgramInHost> check;
    int status = -1;
    QByteArray output;
    // The progress lines, on standard error with --json.
    QByteArray errors;
    QString logFolder;
};

CheckRun checkFromHost(NetLab &lab, const QStringList &options)
{
    CheckRun run;
    run.check = std::make_unique<ProgramInHost>(lab, checkingHost, checkingHost, program,
                                                QStringList{QStringLiteral("--check"), peerAddress}
                                                    + TestLength::options() + options,
                                                QProcess::SeparateChannels);
    run.status = run.check->waitForExit(wholeCheckMs);
    run.output = run.check->process.readAllStandardOutput();
    run.errors = run.check->process.readAllStandardError();
    run.logFolder = run.check->logFolder();
    qInfo().noquote() << "--check" << options.join(QLatin1Char(' ')) << "exit" << run.status << "\n"
                      << QString::fromUtf8(run.output);
    return run;
}

// The lines a --serve printed so far, without their time of day; reads
// what came since the last call into `out`.
QStringList servedLines(ProgramInHost &serve, QByteArray &out)
{
    out += serve.process.readAllStandardOutput();
    QStringList lines;
    static const QRegularExpression timed(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d (.*)$"));
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = timed.match(line);
        lines << (match.hasMatch() ? match.captured(1) : line);
    }
    return lines;
}

// Waits for a --serve line matching `pattern` (whole); its match.
QRegularExpressionMatch waitForServedLine(ProgramInHost &serve, QByteArray &out, const QString &pattern,
                                          int timeoutMs = 15000)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    QRegularExpressionMatch found;
    // A time-out shows as a match that has none.
    (void)QTest::qWaitFor(
        [&] {
            for (const QString &line : servedLines(serve, out)) {
                found = re.match(line);
                if (found.hasMatch())
                    return true;
            }
            return false;
        },
        timeoutMs);
    if (!found.hasMatch())
        qWarning().noquote() << "no line" << pattern << "in:\n" << QString::fromUtf8(out);
    return found;
}

// A service frame: the word, a zero byte and a 32-bit big-endian argument.
QByteArray frame(const QByteArray &word, quint32 argument)
{
    QByteArray bytes = word + '\0';
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((argument >> shift) & 0xff);
    return bytes;
}

// A connection to the peer's test port, greeted.
bool greetedAt(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(peerAddress, port);
    if (!socket.waitForConnected(5000))
        return false;
    QByteArray greeting;
    while (greeting.size() < 10 && socket.waitForReadyRead(5000))
        greeting += socket.readAll();
    return greeting.startsWith("Tesk reply");
}

// Types the peer's address into the window and presses Start, as a user would.
void startCheck(DorselDiagnosisTool &window)
{
    QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("txRemoteIp")), peerAddress);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnStart")), Qt::LeftButton);
}

// Shows the window at the size of the screenshots and starts a check.
void showAndStartCheck(DorselDiagnosisTool &window)
{
    window.resize(640, 520);
    window.show();
    startCheck(window);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Saves the window into the screenshots folder, once the layout requests
// its last change posted (a strip hidden, a report shown) have been carried
// out: a grab alone draws the widgets where they were.
bool screenshot(QWidget &window, const QString &name)
{
    QTest::qWait(300);
    const QDir shots(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    return shots.mkpath(QStringLiteral(".")) && window.grab().save(shots.filePath(name));
}

// The report the window shows once a check has ended, or none.
CheckReport windowReport(DorselDiagnosisTool &window, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return window.checkDetails().isVisible(); }, timeoutMs))
        return CheckReport();
    return window.checkDetails().report();
}

// The one report of a name pattern in a folder.
QString onlyReport(const QString &folder, const QString &suffix)
{
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("DorselDiagnosisTool-report-*") + suffix}, QDir::Files);
    return names.size() == 1 ? folder + names.first() : QString();
}
}

void TestHeadless::initTestCase()
{
    // The window's reports go to this test's own documents folder.
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
}

void TestHeadless::init()
{
    lab = std::make_unique<NetLab>(2);
    NETLAB_VERIFY(*lab);
    lab->enter(checkingHost);
}

void TestHeadless::cleanup()
{
    lab.reset();
}

// A peer of an older version knows neither the upload test nor the
// question for its facts: both show as not offered, decided within seconds,
// and the round trips through its echo are measured all the same.
void TestHeadless::olderPeer()
{
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("20mbit")));
    const auto peer = servingPeer(*lab, {QStringLiteral("--as-older-version")});
    QVERIFY(peer);

    const CheckRun run = checkFromHost(*lab, {QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    const QJsonObject report = QJsonDocument::fromJson(run.output).object();
    QCOMPARE(report.value("passed").toBool(), true);
    const QJsonObject measured = report.value("bandwidth").toObject();
    QCOMPARE(measured.value("upload").toObject().value("result").toString(), QStringLiteral("not offered"));
    QCOMPARE(report.value("peerWifi").toObject(), (QJsonObject{{"result", "not offered"}}));
    QCOMPARE(measured.value("download").toObject().value("result").toString(), QStringLiteral("measured"));
    // The stage takes the idle round trips first, then the download.
    const qint64 stageMs = report.value("bandwidth").toObject().value("durationMs").toInteger();
    const qint64 idleMs = report.value("latency").toObject().value("idle").toObject().value("durationMs").toInteger();
    QVERIFY2(stageMs < idleMs + 40000 + 4000, qPrintable(QStringLiteral("%1 after %2").arg(stageMs).arg(idleMs)));
    const QJsonObject latency = report.value("latency").toObject();
    for (const char *phase : {"idle", "download"}) {
        const QJsonObject figures = latency.value(QLatin1String(phase)).toObject();
        QVERIFY2(figures.value("received").toInt() >= 3, phase);
        QVERIFY2(figures.value("medianMs").isDouble(), phase);
    }
    QVERIFY(latency.value("upload").isNull());
    QVERIFY(peer->stop());
    QVERIFY(peer->log().contains("TcpServers : Receive un-handle command:Start UDP upload test"));
    QVERIFY(peer->log().contains("TcpServers : Receive un-handle command:Request Peer Facts"));
}

void TestHeadless::serveAndCheck()
{
    // Each way its own rate: 20 Mbit/s down, 8 Mbit/s up.
    QVERIFY(shapeTowards(*lab, checkingHost, QStringLiteral("20mbit")));
    QVERIFY(shapeTowards(*lab, peerHost, QStringLiteral("8mbit")));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    const CheckRun run = checkFromHost(*lab, {QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(run.output, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(report.value("peer").toString(), peerAddress);
    QCOMPARE(report.value("passed").toBool(), true);
    QCOMPARE(report.value("upnp").toObject().value("result").toString(), QStringLiteral("passed"));
    QCOMPARE(report.value("ports").toObject().value("result").toString(), QStringLiteral("passed"));
    QVERIFY(report.value("upnp").toObject().value("durationMs").toInteger() > 0);
    const QJsonObject bandwidth = report.value("bandwidth").toObject();
    QVERIFY(bandwidth.value("durationMs").toInteger() >= 40000);
    const QJsonObject figures = bandwidth.value("download").toObject();
    QCOMPARE(figures.value("result").toString(), QStringLiteral("measured"));
    QVERIFY(figures.value("bitsPerSecond").toDouble() > 6 * 1048576.0);
    const qsizetype samples = figures.value("samplesBitsPerSecond").toArray().size();
    QVERIFY2(samples >= 38 && samples <= 40, qPrintable(QString::number(samples)));
    QVERIFY(figures.value("datagrams").toInteger() > 0);
    QVERIFY(figures.value("datagramsSent").toInteger() >= figures.value("datagrams").toInteger());
    // Both directions near their own rates (the payload is 97.2 % of the
    // bytes on the wire), one after the other.
    const double down = figures.value("bitsPerSecond").toDouble();
    QVERIFY2(down > 0.93 * 20e6 && down < 1.01 * 20e6, qPrintable(QString::number(down)));
    const QJsonObject upload = bandwidth.value("upload").toObject();
    QCOMPARE(upload.value("result").toString(), QStringLiteral("measured"));
    const double up = upload.value("bitsPerSecond").toDouble();
    QVERIFY2(up > 0.93 * 8e6 && up < 1.01 * 8e6, qPrintable(QString::number(up)));
    QCOMPARE(upload.value("samplesBitsPerSecond").toArray().size() >= 38, true);
    for (const QJsonObject &direction : {figures, upload})
        QVERIFY(direction.value("jitterMs").isDouble() && direction.value("jitterMs").toDouble() >= 0);
    QVERIFY(bandwidth.value("durationMs").toInteger() >= 80000);
    // The shaped link's deep queue fills under the measurement: round trips
    // grow from under a millisecond to about 400 ms, which is diagnosed.
    const QJsonArray diagnosis = report.value("diagnosis").toArray();
    QCOMPARE(diagnosis.size(), 1);
    QCOMPARE(diagnosis.first().toObject().value("id").toString(), QStringLiteral("queue-grows"));
    // Round trips through the peer's echo, idle and under the measurement's
    // working load. Idle, every probe is answered on this clean link; under
    // load the full queue drops a share of the probes with the data.
    const QJsonObject latency = report.value("latency").toObject();
    qInfo().noquote() << "latency:" << QJsonDocument(latency).toJson(QJsonDocument::Compact);
    for (const char *phase : {"idle", "download", "upload"}) {
        const QJsonObject figures = latency.value(QLatin1String(phase)).toObject();
        QVERIFY2(figures.value("sent").toInt() >= 3, phase);
        if (QLatin1String(phase) == QLatin1String("idle"))
            QCOMPARE(figures.value("received").toInt(), figures.value("sent").toInt());
        else
            QVERIFY2(figures.value("received").toInt() * 2 >= figures.value("sent").toInt(), phase);
        QVERIFY(figures.value("minMs").toDouble() <= figures.value("medianMs").toDouble());
        QVERIFY(figures.value("medianMs").toDouble() <= figures.value("maxMs").toDouble());
    }
    QVERIFY(latency.value("idle").toObject().value("received").toInt() >= 10);
    // Neither lab host has a radio: the air around each says so, and no
    // finding speaks of it.
    const QJsonObject noAir{
        {"radio", false},
        {"connected", false},
        {"occupancy", QJsonObject{{"survey", "no radio"}, {"frequencyMHz", QJsonValue::Null},
                                  {"measuredSeconds", QJsonValue::Null}, {"busyShare", QJsonValue::Null},
                                  {"receiveShare", QJsonValue::Null}, {"transmitShare", QJsonValue::Null},
                                  {"noiseDbm", QJsonValue::Null}}},
    };
    QJsonObject wifi = report.value("wifi").toObject();
    QCOMPARE(wifi.take("air").toObject(), noAir);
    QCOMPARE(wifi, (QJsonObject{{"radio", false}, {"connected", false}}));
    // The peer told its own facts and air, and that it answered this
    // check's search.
    QJsonObject peerWifi = report.value("peerWifi").toObject();
    const double searchAgo = peerWifi.take("mSearchAnsweredSecondsAgo").toDouble(-1);
    QVERIFY2(searchAgo >= 0 && searchAgo < 20, qPrintable(QString::number(searchAgo)));
    QCOMPARE(peerWifi.take("air").toObject(), noAir);
    QCOMPARE(peerWifi, (QJsonObject{{"result", "offered"}, {"radio", false}, {"connected", false},
                                    {"mSearchAnswered", true}}));

    // The same report lies beside the checking side's log files.
    const QString file = onlyReport(run.logFolder, QStringLiteral(".json"));
    QVERIFY2(!file.isEmpty(), qPrintable(run.logFolder));
    QCOMPARE(QJsonDocument::fromJson(readFile(file)).object(), report);
    // With the measurement's chart, drawn off the screen, which it names.
    const QString chart = onlyReport(run.logFolder, QStringLiteral(".png"));
    QVERIFY2(!chart.isEmpty(), qPrintable(run.logFolder));
    QCOMPARE(report.value("chart").toString(), QFileInfo(chart).fileName());
    QCOMPARE(QImage(chart).size(), QSize(900, 420));

    // The serving side told each test of the check as it ended, with what
    // it sent and received, and the check's round trips in one line.
    // The upload's line, and the round trips' told with it, may come a
    // moment after the check has ended.
    QByteArray out;
    const bool echoesTold =
        waitForServedLine(*peer, out, QStringLiteral("192\\.0\\.2\\.1 UDP echo on port 6970: .*")).hasMatch();
    const QStringList lines = servedLines(*peer, out);
    qInfo().noquote() << "--serve printed:\n" + lines.join(QLatin1Char('\n'));
    QVERIFY(echoesTold);
    QVERIFY(lines.contains(QStringLiteral("192.0.2.1 TCP ports 8557, 8558, 9527, 9528: greeted")));
    QVERIFY(lines.contains(QStringLiteral("192.0.2.1 Wi-Fi facts: answered")));
    const QStringList echoes = lines.filter(QRegularExpression(
        QStringLiteral("^192\\.0\\.2\\.1 UDP echo on port 6970: answered (\\d+) probes in \\d+\\.\\d s$")));
    QCOMPARE(echoes.size(), 1);
    const QRegularExpression sent(QStringLiteral(
        "^192\\.0\\.2\\.1 UDP bandwidth test: stopped by the peer after 4\\d\\.\\d s, sent [0-9.]+ MB at ([0-9.]+) Mbit/s$"));
    const QRegularExpression received(QStringLiteral(
        "^192\\.0\\.2\\.1 UDP upload test: stopped by the peer after 4\\d\\.\\d s, received [0-9.]+ MB at ([0-9.]+) Mbit/s$"));
    const QStringList download = lines.filter(sent);
    const QStringList uploaded = lines.filter(received);
    QCOMPARE(download.size(), 1);
    QCOMPARE(uploaded.size(), 1);
    // The download sent at least what the link carried; the upload received
    // what the 8 Mbit/s link carried.
    const double sentRate = sent.match(download.first()).captured(1).toDouble();
    const double receivedRate = received.match(uploaded.first()).captured(1).toDouble();
    QVERIFY2(sentRate > 0.9 * 20 && sentRate < 40, qPrintable(download.first()));
    QVERIFY2(receivedRate > 0.9 * 8 && receivedRate < 8.2, qPrintable(uploaded.first()));
    // A handful of lines for a whole check: the two that start serving, a
    // greeting of each connection the check opened, its tests and its
    // round trips.
    QVERIFY2(lines.size() <= 12, qPrintable(lines.join(QLatin1Char('\n'))));

    // SIGTERM ends the services promptly, their log file complete.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(peer->stop());
    qInfo("--serve ended %lld ms after SIGTERM", clock.elapsed());
    QVERIFY(clock.elapsed() < 5000);
    const QByteArray log = peer->log();
    QVERIFY(log.endsWith('\n'));
    QVERIFY(log.contains("UdpBandwidthServer : Receive stop sending bandwidth data"));

    // While it measured, --check told the rate of each second, as iperf3
    // does, on its progress stream (standard error with --json).
    static const QRegularExpression second(QStringLiteral("^ +(\\d+)-(\\d+) s +([0-9.]+) Mbit/s$"));
    int seconds = 0;
    for (const QString &line : QString::fromUtf8(run.errors).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = second.match(line);
        if (match.hasMatch() && match.captured(2).toInt() == match.captured(1).toInt() + 1)
            ++seconds;
    }
    QVERIFY2(seconds >= 2 * 37, qPrintable(QString::fromUtf8(run.errors)));
}

// A quick check over a deep and over a shallow queue, 20 Mbit/s toward
// the checker and 8 Mbit/s back: each direction holds its sender above the
// link's rate for a few seconds, so a deep queue fills whatever the rate
// control did before, and its round trips, told as responsiveness, show
// the queue in both directions; a shallow one stays responsive and is no
// finding.
void TestHeadless::workingLatency_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<bool>("queueFinding");
    QTest::newRow("deep queue") << QStringLiteral("400ms") << true;
    QTest::newRow("shallow queue") << QStringLiteral("10ms") << false;
}

void TestHeadless::workingLatency()
{
    QFETCH(QString, queue);
    QFETCH(bool, queueFinding);
    QVERIFY(shapeTowards(*lab, checkingHost, QStringLiteral("20mbit"), queue));
    QVERIFY(shapeTowards(*lab, peerHost, QStringLiteral("8mbit"), queue));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    const CheckRun run = checkFromHost(*lab, {QStringLiteral("--quick"), QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    const QJsonObject report = QJsonDocument::fromJson(run.output).object();
    const QJsonObject bandwidth = report.value("bandwidth").toObject();
    QCOMPARE(bandwidth.value("quick").toBool(), true);
    const QJsonObject latency = report.value("latency").toObject();
    qInfo().noquote() << "latency:" << QJsonDocument(latency).toJson(QJsonDocument::Compact);
    QVERIFY(latency.value("idle").toObject().value("received").toInt() >= 10);
    for (const char *way : {"download", "upload"}) {
        const QJsonObject measured = bandwidth.value(QLatin1String(way)).toObject();
        QCOMPARE(measured.value("result").toString(), QStringLiteral("measured"));
        const qint64 length = measured.value("durationMs").toInteger();
        QVERIFY2(length >= 8000 && length <= 41000, qPrintable(QString::number(length)));
        const QJsonObject loaded = latency.value(QLatin1String(way)).toObject();
        QVERIFY2(loaded.value("received").toInt() >= 3, way);
        QVERIFY2(loaded.value("rpm").isDouble(), way);
        QCOMPARE(loaded.value("responsiveness").toString() == QLatin1String("low"), queueFinding);
    }
    QStringList findings;
    for (const QJsonValue &finding : report.value("diagnosis").toArray())
        findings << finding.toObject().value("id").toString();
    QCOMPARE(findings.contains(QStringLiteral("queue-grows")), queueFinding);
    if (queueFinding) {
        const QString text = report.value("diagnosis").toArray().at(findings.indexOf("queue-grows")).toObject()
                                 .value("text").toString();
        QVERIFY2(text.contains(QStringLiteral("whenever something downloads or uploads")), qPrintable(text));
    }
}

// A quick check against a peer of an older version: the stop command it
// knows ends its download early, once the rate is steady, and the upload
// it does not offer is told so.
void TestHeadless::quickCheckOlderPeer()
{
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("20mbit")));
    const auto peer = servingPeer(*lab, {QStringLiteral("--as-older-version")});
    QVERIFY(peer);

    const CheckRun run = checkFromHost(*lab, {QStringLiteral("--quick"), QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    const QJsonObject report = QJsonDocument::fromJson(run.output).object();
    const QJsonObject bandwidth = report.value("bandwidth").toObject();
    const QJsonObject download = bandwidth.value("download").toObject();
    QCOMPARE(download.value("result").toString(), QStringLiteral("measured"));
    QCOMPARE(download.value("endedEarly").toBool(), true);
    QVERIFY2(download.value("durationMs").toInteger() < 40000, qPrintable(QString::number(download.value("durationMs").toInteger())));
    QCOMPARE(bandwidth.value("upload").toObject().value("result").toString(), QStringLiteral("not offered"));
    QVERIFY(peer->stop());
    QVERIFY(peer->log().contains("UdpBandwidthServer : Receive stop sending bandwidth data"));
}

// Half the answers of the peer's echo to round-trip probes go missing on
// the way back (the port probe's plain answers all come): the idle round
// trips, taken before the load, wait for their ten answers past the usual
// two seconds and say so.
void TestHeadless::idleRoundTripsWhenAnswersGoMissing()
{
    // A round-trip probe's answer is 23 bytes, the plain answer 3.
    QCOMPARE(lab->firewall(checkingHost, {QStringLiteral("in udp sport %1 udp length 31 numgen random mod 2 == 0 drop")
                                              .arg(UdpServers::echoPort)}),
             0);
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    const CheckRun run = checkFromHost(*lab, {QStringLiteral("--json")});
    const QJsonObject report = QJsonDocument::fromJson(run.output).object();
    const QJsonObject idle = report.value("latency").toObject().value("idle").toObject();
    qInfo().noquote() << "idle:" << QJsonDocument(idle).toJson(QJsonDocument::Compact);
    QVERIFY(idle.value("received").toInt() >= 10);
    QVERIFY(idle.value("sent").toInt() > idle.value("received").toInt());
    QVERIFY2(idle.value("durationMs").toInteger() >= 2500, qPrintable(QString::number(idle.value("durationMs").toInteger())));
    const QString text = QString::fromUtf8(readFile(onlyReport(run.logFolder, QStringLiteral(".txt"))));
    QVERIFY2(text.contains(QStringLiteral(": longer than the usual 2.0 s, answers were missing or late")), qPrintable(text));
}

void TestHeadless::multicastDroppedAtPeer()
{
    QCOMPARE(lab->firewall(peerHost, {QStringLiteral("in ip daddr 224.0.0.0/4 drop"),
                                      QStringLiteral("out ip daddr 224.0.0.0/4 drop")}),
             0);
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("20mbit")));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    const CheckRun run = checkFromHost(*lab, {});
    QCOMPARE(run.status, 1);
    const QString text = QString::fromUtf8(run.output);
    QVERIFY(text.contains(QStringLiteral("UPnP: failed")));
    QVERIFY(text.contains(QStringLiteral("Ports: passed")));
    QVERIFY(text.contains(QStringLiteral("- Multicast does not pass between the two machines")));
    // The peer's own firewall is one of the causes named.
    QVERIFY(text.contains(QStringLiteral("a firewall on the peer may drop incoming UDP port 1900")));
    // The report opens with the verdict.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral(
                 "\\nWiFi Test Tool report, [0-9: -]+\\nFailed: multicast does not pass between the two machines\\.\\n"))),
             qPrintable(text));
    QVERIFY(!onlyReport(run.logFolder, QStringLiteral(".txt")).isEmpty());
}

// Multicast dropped only on its way into the checking machine: the peer
// answers the search, its announcements never arrive. The window, the report
// it writes and the diagnosis say which half failed and on which machine.
void TestHeadless::multicastDroppedIntoChecker()
{
    QCOMPARE(lab->firewall(checkingHost, {QStringLiteral("in ip daddr 224.0.0.0/4 drop")}), 0);
    // A shallow queue: round trips hardly grow under load, and that is no finding.
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("20mbit"), QStringLiteral("10ms")));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    DorselDiagnosisTool window(TestLength::settings());
    window.show();
    startCheck(window);
    QTRY_VERIFY_WITH_TIMEOUT(window.checkDetails().isVisible(), wholeCheckMs);

    auto *upnp = window.findChild<QLabel *>(QStringLiteral("txUpnpResult"));
    QCOMPARE(upnp->text(), QStringLiteral("Can not receive multicast"));
    QCOMPARE(upnp->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("txPortResult"))->text(), QStringLiteral("Passed"));

    const QString file = onlyReport(LogFolder::documentsLogPath(), QStringLiteral(".json"));
    QVERIFY(!file.isEmpty());
    const QJsonObject report = QJsonDocument::fromJson(readFile(file)).object();
    QCOMPARE(report.value("passed").toBool(true), false);
    const QJsonObject upnpJson = report.value("upnp").toObject();
    QCOMPARE(upnpJson.value("result").toString(), QStringLiteral("failed"));
    QCOMPARE(upnpJson.value("mSearchAnswered").toBool(false), true);
    QCOMPARE(upnpJson.value("notifyReceived").toBool(true), false);
    QCOMPARE(report.value("ports").toObject().value("result").toString(), QStringLiteral("passed"));
    const QJsonArray diagnosis = report.value("diagnosis").toArray();
    QVERIFY2(diagnosis.size() == 1, qPrintable(QString::fromUtf8(readFile(file))));
    QCOMPARE(diagnosis.first().toObject().value("id").toString(), QStringLiteral("local-drops-ssdp"));
    QCOMPARE(diagnosis.first().toObject().value("text").toString(),
             QStringLiteral("The peer answers this machine's search, but its announcements do not arrive here: a "
                            "firewall on this machine probably drops incoming multicast on UDP port 1900. Allow UDP "
                            "port 1900 in this machine's firewall."));
}

// Every SSDP datagram dropped on its way into the checking machine: the
// peer, asked for its facts, tells that the search reached it, so the
// diagnosis blames this machine's firewall, not the network.
void TestHeadless::ssdpAnswersDroppedIntoChecker()
{
    QCOMPARE(lab->firewall(checkingHost, {QStringLiteral("in ip daddr 224.0.0.0/4 drop"),
                                          QStringLiteral("in udp sport 1900 drop")}),
             0);
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("20mbit"), QStringLiteral("10ms")));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    const CheckRun run = checkFromHost(*lab, {});
    QCOMPARE(run.status, 1);
    const QString text = QString::fromUtf8(run.output);
    QVERIFY2(text.contains(QStringLiteral("UPnP: failed")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nPeer's Wi-Fi link: none, the peer has no Wi-Fi radio\n")));
    QVERIFY2(text.contains(QStringLiteral("- The peer received this machine's search and answered it, but the answer "
                                          "never arrived here")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Multicast does not pass")));
}

void TestHeadless::windowReportOnShapedLink()
{
    // Below the rate the peer offers once its rate control has climbed.
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("3mbit")));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    DorselDiagnosisTool window(TestLength::settings());
    window.resize(640, 520);
    window.show();
    startCheck(window);
    QTRY_VERIFY_WITH_TIMEOUT(window.checkDetails().isVisible(), wholeCheckMs);

    const CheckReport &report = window.checkDetails().report();
    QCOMPARE(report.bandwidth.outcome, BandwidthResult::Outcome::Measured);
    // The peer probes above the link's rate and loses datagrams by that;
    // the clean link itself loses next to nothing of what it carries, and
    // the figure is what it carries: 3 Mbit/s of 1500-byte packets hold
    // 2.94 Mbit/s of datagrams of 1472 bytes.
    const BandwidthFigures &figures = report.bandwidth.figures;
    QVERIFY2(figures.datagramsLost > 0, qPrintable(ReportText::of(report)));
    QVERIFY2(figures.settled.linkLossPercent <= 1.0, qPrintable(ReportText::of(report)));
    QVERIFY2(report.bandwidth.bitsPerSec > 2.6e6 && report.bandwidth.bitsPerSec < 3.0e6, qPrintable(ReportText::of(report)));
    // The upload, over the same rate the other way, likewise.
    QCOMPARE(report.upload.outcome, BandwidthResult::Outcome::Measured);
    QVERIFY2(report.upload.bitsPerSec > 2.6e6 && report.upload.bitsPerSec < 3.0e6, qPrintable(ReportText::of(report)));
    QVERIFY2(report.upload.figures.settled.linkLossPercent <= 2.0, qPrintable(ReportText::of(report)));
    QVERIFY(!report.diagnosis.isEmpty());
    // The round trips under the deep queue's load, each way, show beside the
    // figures.
    const QString roundTrips = window.findChild<QLabel *>(QStringLiteral("txLatency"))->text();
    static const QRegularExpression latencyLine(
        QStringLiteral("^Round trips: idle [0-9.]+ ms, while downloading [0-9]{3} ms \\([0-9]{3} RPM, low\\), "
                       "while uploading [0-9]{3} ms \\([0-9]{3} RPM, low\\)$"));
    QVERIFY2(latencyLine.match(roundTrips).hasMatch(), qPrintable(roundTrips));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("txWifi"))->text(),
             QStringLiteral("Wi-Fi: this machine has no Wi-Fi radio; the peer has no Wi-Fi radio"));

    // The copy is the report file, byte for byte.
    QGuiApplication::clipboard()->clear();
    auto *copy = window.findChild<QPushButton *>(QStringLiteral("btnCopyReport"));
    // The results scroll: the button is brought into view first, as a
    // person would.
    window.findChild<QScrollArea *>(QStringLiteral("resultsScroll"))->ensureWidgetVisible(copy);
    QTest::qWait(50);
    QTest::mouseClick(copy, Qt::LeftButton);
    const QString file = onlyReport(LogFolder::documentsLogPath(), QStringLiteral(".txt"));
    QVERIFY(!file.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(readFile(file)));

    // The chart under the results: for each direction a point for each
    // second measured and each round trip answered while the data flowed,
    // a few a second.
    QVERIFY(window.measurementChart().isVisible());
    QList<int> points;
    for (QAbstractSeries *series : window.measurementChart().chart()->series())
        points << int(static_cast<QXYSeries *>(series)->count());
    QCOMPARE(points, (QList<int>{int(figures.samplesBitsPerSecond.size()), int(report.roundTripsDownload.size()),
                                 int(report.upload.figures.samplesBitsPerSecond.size()), int(report.roundTripsUpload.size())}));
    for (const qsizetype seconds : {figures.samplesBitsPerSecond.size(), report.upload.figures.samplesBitsPerSecond.size()})
        QVERIFY2(seconds >= 35, qPrintable(QString::number(seconds)));
    for (const qsizetype roundTrips : {report.roundTripsDownload.size(), report.roundTripsUpload.size()})
        QVERIFY2(roundTrips >= 60, qPrintable(QString::number(roundTrips)));
    // The same chart beside the report, which names it.
    const QString png = report.savedAs + QStringLiteral(".png");
    QCOMPARE(QImage(png).size(), QSize(900, 420));
    QCOMPARE(report.chartFile, QFileInfo(png).fileName());
    const QJsonObject json = QJsonDocument::fromJson(readFile(report.savedAs + QStringLiteral(".json"))).object();
    QCOMPARE(json.value("chart").toString(), report.chartFile);
    // The check is the newest of the past checks.
    auto *past = window.findChild<QTreeWidget *>(QStringLiteral("pastChecksList"));
    QVERIFY(past && past->topLevelItemCount() == 1);
    QCOMPARE(past->topLevelItem(0)->text(1), peerAddress);

    // Every stage passed, but the queue grows: the verdict says so first,
    // with the round trips that grow.
    QCOMPARE(window.verdict().verdict().level, Verdict::Level::Problems);
    QVERIFY2(window.verdict().isVisible() && window.verdict().text().startsWith(QStringLiteral("Works, with problems: ")),
             qPrintable(window.verdict().text()));
    QCOMPARE(json.value("verdict").toString(), QStringLiteral("problems"));
    QCOMPARE(past->topLevelItem(0)->text(3), QStringLiteral("problems"));

    const QDir shots(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    shots.mkpath(QStringLiteral("."));
    QVERIFY(window.grab().save(shots.filePath(QStringLiteral("report-shaped-link.png"))));
    QVERIFY(screenshot(window, QStringLiteral("window-problems-check.png")));
    QFile::remove(shots.filePath(QStringLiteral("report-shaped-link-chart.png")));
    QVERIFY(QFile::copy(png, shots.filePath(QStringLiteral("report-shaped-link-chart.png"))));
    window.findChild<QTabWidget *>(QStringLiteral("tabsHistory"))->setCurrentIndex(1);
    QVERIFY(window.grab().save(shots.filePath(QStringLiteral("report-shaped-link-past-checks.png"))));
}

// Refused before any service starts: the services would first listen,
// then the check refuse this machine's own address.
void TestHeadless::usage()
{
    ProgramInHost bad(*lab, checkingHost, checkingHost, program, {QStringLiteral("--check"), QStringLiteral("192.0.2")});
    QCOMPARE(bad.waitForExit(10000), 2);
    ProgramInHost self(*lab, checkingHost, checkingHost, program, {QStringLiteral("--check"), lab->address(checkingHost)});
    QCOMPARE(self.waitForExit(10000), 2);
    // The same address with padded groups is still this machine's.
    const QStringList groups = lab->address(checkingHost).split(QLatin1Char('.'));
    QStringList padded;
    for (const QString &group : groups)
        padded.append(group.rightJustified(3, QLatin1Char('0')));
    ProgramInHost selfPadded(*lab, checkingHost, checkingHost, program, {QStringLiteral("--check"), padded.join(QLatin1Char('.'))});
    QCOMPARE(selfPadded.waitForExit(10000), 2);
    for (const char *refused : {"0.0.0.0", "127.0.0.1", "239.255.255.250", "255.255.255.255"}) {
        ProgramInHost other(*lab, checkingHost, checkingHost, program, {QStringLiteral("--check"), QLatin1String(refused)});
        QCOMPARE(other.waitForExit(10000), 2);
    }
}

// Help, version and bad usage need no display and open no socket: the
// program ends before any service starts, and leaves no log folder.
void TestHeadless::terminalWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outputStart");
    QTest::addColumn<QString>("errors");

    const QString usageLine = QStringLiteral("Usage: DorselDiagnosisTool [options]\n");
    const QString hint = QStringLiteral("\nTry 'DorselDiagnosisTool --help' for more information.\n");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usageLine << QString();
    QTest::newRow("--help-all") << QStringList{"--help-all"} << 0 << usageLine << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "DorselDiagnosisTool " DORSEL_PROJECT_VERSION "\n" << QString();
    QTest::newRow("unknown option") << QStringList{"--fast"} << 2 << QString()
                                    << "DorselDiagnosisTool: Unknown option 'fast'." + hint;
    QTest::newRow("bad address") << QStringList{"--check", "192.0.2"} << 2 << QString()
                                 << "DorselDiagnosisTool: Invalid IP address: 192.0.2" + hint;
    QTest::newRow("stray argument") << QStringList{"--serve", "now"} << 2 << QString()
                                    << "DorselDiagnosisTool: Unexpected argument: now" + hint;
}

void TestHeadless::terminalWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, outputStart);
    QFETCH(QString, errors);

    QTemporaryDir runHome;
    const QString trace = runHome.filePath(QStringLiteral("trace"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(display));
    env.insert(QStringLiteral("HOME"), runHome.path());
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DORSEL_SOCKET_TRACE_LIB));
    env.insert(QStringLiteral("DORSEL_SOCKET_TRACE"), trace);
    // The recorder is preloaded ahead of a sanitizer runtime, which would
    // otherwise refuse to start.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("verify_asan_link_order=0"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(program, arguments);
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), status);
    const QString output = QString::fromUtf8(run.readAllStandardOutput());
    QVERIFY2(output.startsWith(outputStart), qPrintable(output));
    if (outputStart.isEmpty())
        QCOMPARE(output, QString());
    QCOMPARE(QString::fromUtf8(run.readAllStandardError()), errors);

    const QByteArray calls = readFile(trace);
    QCOMPARE(calls, QByteArray("loaded\n"));
    QVERIFY(!QDir(runHome.filePath(QStringLiteral("Documents"))).exists());
}

// A --serve tells the ports it serves on, then a line per test a peer runs
// on it; a peer that floods gets a count instead of a line per datagram.
void TestHeadless::servedTestLines()
{
    const auto serve = servingPeer(*lab);
    QVERIFY(serve);
    QByteArray out;
    QVERIFY(waitForServedLine(*serve, out,
                              QStringLiteral("Listening on TCP ports 8557, 8558, 9527, 9528 \\(test service\\), 8559 \\(device "
                                             "description\\) and UDP "
                                             "ports 6970 \\(echo\\), 1900 \\(SSDP, group 239\\.255\\.255\\.250\\)"))
                .hasMatch());

    // A port probe: a line for each port.
    for (quint16 port : {8557, 8558, 9527, 9528}) {
        QTcpSocket probe;
        QVERIFY(greetedAt(probe, port));
        QVERIFY(waitForServedLine(*serve, out, QStringLiteral("192\\.0\\.2\\.1 TCP port %1: greeted").arg(port))
                    .hasMatch());
    }

    // 200 echo probes from one address, which gets five answers at once and
    // five a second: one line with the count once they are over.
    QUdpSocket echo;
    QVERIFY(echo.bind(QHostAddress::AnyIPv4, 0));
    for (int i = 0; i < 200; ++i) {
        QCOMPARE(echo.writeDatagram("123", QHostAddress(peerAddress), 6970), qint64(3));
        if (i % 20 == 19)
            QTest::qWait(10);
    }
    // Folded into one line once the probes have been quiet a while.
    const QRegularExpressionMatch echoes = waitForServedLine(
        *serve, out, QStringLiteral("192\\.0\\.2\\.1 UDP echo on port 6970: answered (\\d+) probes in \\d+\\.\\d s"),
        30000);
    QVERIFY(echoes.hasMatch());
    QVERIFY2(echoes.captured(1).toInt() >= 5 && echoes.captured(1).toInt() <= 12, qPrintable(echoes.captured(1)));

    // A TCP bandwidth test of four blocks.
    QTcpSocket tcpTest;
    QVERIFY(greetedAt(tcpTest, 8558));
    tcpTest.write(frame("Request Bandwidth Test", 262144));
    QByteArray received;
    while (!received.contains("Test complete") && tcpTest.waitForReadyRead(10000))
        received += tcpTest.readAll();
    QVERIFY(received.contains("Test complete"));
    QVERIFY(waitForServedLine(*serve, out,
                              QStringLiteral("192\\.0\\.2\\.1 TCP bandwidth test: sent 262144 bytes in \\d+\\.\\d s"))
                .hasMatch());

    // A UDP bandwidth test, a second one turned away while it runs, then
    // the first one stopped.
    QUdpSocket data;
    QVERIFY(data.bind(QHostAddress::AnyIPv4, 0));
    QTcpSocket udpTest;
    QVERIFY(greetedAt(udpTest, 9527));
    udpTest.write(frame("Start UDP bandwidth test", data.localPort()));
    QVERIFY(udpTest.waitForBytesWritten(5000));
    QVERIFY(data.waitForReadyRead(5000));
    QTcpSocket second;
    QVERIFY(greetedAt(second, 9528));
    second.write(frame("Start UDP bandwidth test", data.localPort()));
    QVERIFY(waitForServedLine(*serve, out,
                              QStringLiteral("192\\.0\\.2\\.1 UDP bandwidth test: turned away: another test is running"))
                .hasMatch());
    QTest::qWait(1000);
    udpTest.write(frame("Stop UDP bandwidth test", 0));
    QVERIFY(udpTest.waitForBytesWritten(5000));
    // With what it sent: the data of a second or more at its starting rate.
    const QRegularExpressionMatch stopped = waitForServedLine(
        *serve, out,
        QStringLiteral("192\\.0\\.2\\.1 UDP bandwidth test: stopped by the peer after (\\d+\\.\\d) s, "
                       "sent ([0-9.]+) MB at ([0-9.]+) Mbit/s"));
    QVERIFY(stopped.hasMatch());
    QVERIFY2(stopped.captured(1).toDouble() >= 1.0, qPrintable(stopped.captured(1)));

    // More than 200 tests, a handful of lines.
    QVERIFY(serve->stop());
    const QStringList lines = servedLines(*serve, out);
    qInfo().noquote() << "--serve printed:\n" + lines.join(QLatin1Char('\n'));
    QVERIFY2(lines.size() <= 16, qPrintable(QString::number(lines.size())));
}

// A --serve that cannot listen on one of its ports says which and ends at
// once with status 1.
void TestHeadless::servePortsTaken_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("another --serve")
        << "serve"
        << "Cannot serve: TCP ports 8557, 8558, 9527, 9528 and UDP port 6970 are in use by another program "
           "(is a --serve already running?).";
    QTest::newRow("one TCP port") << "tcp"
                                  << "Cannot serve: TCP port 9527 is in use by another program "
                                     "(is a --serve already running?).";
    QTest::newRow("the echo port") << "udp"
                                   << "Cannot serve: UDP port 6970 is in use by another program "
                                      "(is a --serve already running?).";
}

void TestHeadless::servePortsTaken()
{
    QFETCH(QString, holder);
    QFETCH(QString, sentence);

    std::unique_ptr<ProgramInHost> first;
    QTcpServer tcp;
    QUdpSocket udp;
    if (holder == QLatin1String("serve")) {
        first = servingPeer(*lab);
        QVERIFY(first);
    } else {
        NetLab::Scope inPeer(*lab, peerHost);
        if (holder == QLatin1String("tcp"))
            QVERIFY(tcp.listen(QHostAddress::AnyIPv4, 9527));
        else
            QVERIFY(udp.bind(QHostAddress::AnyIPv4, 6970));
    }

    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    QCOMPARE(lab->run(peerHost, program + QStringLiteral(" --serve"), &output, 20000), 1);
    qInfo("second --serve ended after %lld ms: %s", clock.elapsed(), output.constData());
    QCOMPARE(QString::fromUtf8(output), sentence + QLatin1Char('\n'));
    QVERIFY(clock.elapsed() < 10000);
    if (first)
        QVERIFY(first->stop());
}

// A third instance answers while the peer's multicast is blocked: the UPnP
// stage fails all the same, and the report lists the third as also answered.
void TestHeadless::thirdInstanceNotCounted()
{
    lab.reset(); // back where the lab began, to build a larger one
    lab = std::make_unique<NetLab>(3);
    NETLAB_VERIFY(*lab);
    lab->enter(checkingHost);
    QCOMPARE(lab->firewall(peerHost, {QStringLiteral("in ip daddr 224.0.0.0/4 drop"),
                                      QStringLiteral("out ip daddr 224.0.0.0/4 drop")}),
             0);
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("20mbit")));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);
    const int thirdHost = 2;
    ProgramInHost third(*lab, thirdHost, checkingHost, program, {QStringLiteral("--serve")});
    QVERIFY(third.started() && third.serving());

    const CheckRun run = checkFromHost(*lab, {QStringLiteral("--json")});
    QCOMPARE(run.status, 1);
    const QJsonObject report = QJsonDocument::fromJson(run.output).object();
    const QJsonObject upnp = report.value("upnp").toObject();
    QCOMPARE(upnp.value("result").toString(), QStringLiteral("failed"));
    QCOMPARE(upnp.value("mSearchAnswered").toBool(), false);
    QCOMPARE(upnp.value("notifyReceived").toBool(), false);
    QCOMPARE(upnp.value("alsoAnswered").toArray(), QJsonArray{lab->address(thirdHost)});
    QCOMPARE(report.value("ports").toObject().value("result").toString(), QStringLiteral("passed"));
    const QString text = QString::fromUtf8(readFile(onlyReport(run.logFolder, QStringLiteral(".txt"))));
    QVERIFY2(text.contains(QStringLiteral("also answered: ") + lab->address(thirdHost)), qPrintable(text));
    QVERIFY(!run.check->log().contains("receive notify:" + lab->address(thirdHost).toLatin1()));
}

// A host that runs nothing, and an address where nobody is: each decided
// within seconds by the TCP probe alone, with the finding that says so.
void TestHeadless::certainFailureDecidedFast_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QString>("findingText");

    QTest::newRow("host runs nothing") << peerAddress << "refused" << "program-not-running"
                                       << "the program is not running on the peer";
    QTest::newRow("nobody at the address") << "192.0.2.99" << "unreachable" << "host-unreachable"
                                           << "Nothing answers at 192.0.2.99";
}

void TestHeadless::certainFailureDecidedFast()
{
    QFETCH(QString, peer);
    QFETCH(QString, cause);
    QFETCH(QString, finding);
    QFETCH(QString, findingText);

    QElapsedTimer clock;
    clock.start();
    ProgramInHost check(*lab, checkingHost, checkingHost, program, {QStringLiteral("--check"), peer, QStringLiteral("--json")});
    QCOMPARE(check.waitForExit(wholeCheckMs), 1);
    qInfo("decided in %lld ms", clock.elapsed());
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));

    const QJsonObject report = QJsonDocument::fromJson(check.process.readAllStandardOutput()).object();
    QCOMPARE(report.value("passed").toBool(), false);
    const QJsonObject ports = report.value("ports").toObject();
    QCOMPARE(ports.value("tcpFailedBecause").toString(), cause);
    QCOMPARE(ports.value("tcpFailed").toArray().size(), 4);
    QVERIFY(ports.value("udpFailed").isNull());
    const QJsonArray diagnosis = report.value("diagnosis").toArray();
    QCOMPARE(diagnosis.size(), 1);
    QCOMPARE(diagnosis.first().toObject().value("id").toString(), finding);
    QVERIFY(diagnosis.first().toObject().value("text").toString().contains(findingText));
}

// A signal in the middle of --check: not a pass. The exit status names the
// signal, and the report printed (and written) says interrupted, with the
// stages that never ended stopped.
void TestHeadless::interruptedCheck_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("json");

    QTest::newRow("SIGTERM, --json") << int(SIGTERM) << true;
    QTest::newRow("SIGINT, text") << int(SIGINT) << false;
    QTest::newRow("SIGHUP, --json") << int(SIGHUP) << true;
}

void TestHeadless::interruptedCheck()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, json);

    const auto peer = servingPeer(*lab);
    QVERIFY(peer);
    QStringList arguments{QStringLiteral("--check"), peerAddress};
    if (json)
        arguments << QStringLiteral("--json");
    ProgramInHost check(*lab, checkingHost, checkingHost, program, arguments);
    QVERIFY(check.started());
    QVERIFY(waitInHost(*lab, checkingHost, QStringLiteral("ss -lun | grep -q ':1900 '")));
    QTest::qWait(2000);
    QCOMPARE(::kill(pid_t(check.process.processId()), signalNumber), 0);

    QCOMPARE(check.waitForExit(10000), 128 + signalNumber);
    const QByteArray output = check.process.readAllStandardOutput();
    qInfo().noquote() << QString::fromUtf8(output);
    const QString file = onlyReport(check.logFolder(), QStringLiteral(".json"));
    QVERIFY2(!file.isEmpty(), qPrintable(check.logFolder()));
    const QJsonObject written = QJsonDocument::fromJson(readFile(file)).object();
    QCOMPARE(written.value("interrupted").toBool(), true);
    QCOMPARE(written.value("passed").toBool(), false);
    QCOMPARE(written.value("bandwidth").toObject().value("result").toString(), QStringLiteral("stopped"));
    if (json) {
        QJsonParseError error;
        const QJsonObject printed = QJsonDocument::fromJson(output, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QCOMPARE(printed, written);
    } else {
        QVERIFY(output.contains("\nInterrupted: the check was stopped before it ended.\n"));
        QVERIFY(output.contains("Bandwidth   stopped"));
    }
}

// Start puts the last check's results away at once: what shows belongs to
// the check that runs.
void TestHeadless::windowStartClearsResults()
{
    DorselDiagnosisTool window(TestLength::settings());
    window.show();
    auto *details = window.findChild<CheckDetails *>(QStringLiteral("checkDetails"));
    QVERIFY(details);
    CheckReport passed;
    passed.peer = peerAddress;
    passed.upnp = passed.ports = passed.bandwidthStage = {CheckReport::Outcome::Passed, 1000};
    passed.bandwidth = BandwidthResult{BandwidthResult::Outcome::Measured, 321e6, {}};
    details->showReport(passed, LogFolder::documentsLogPath());
    QVERIFY(details->isVisible());

    startCheck(window);
    QCOMPARE(window.checkSequence().stage(), CheckSequence::Stage::Upnp);
    QVERIFY(!details->isVisible());
    QCOMPARE(details->report().peer, QString());
    for (const char *cell : {"txUpnpResult", "txPortResult", "txBandwidthResult"})
        QCOMPARE(window.findChild<QLabel *>(QLatin1String(cell))->text(), QStringLiteral("Waiting..."));
}

// A check that ends early reports only what it measured itself: after a
// check over a deep queue, a peer address where nobody is and a peer that
// runs nothing show no round trips under load and no queue finding, in the
// window and in the files they leave.
void TestHeadless::windowFiguresBelongToTheirCheck()
{
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("3mbit")));
    auto peer = servingPeer(*lab);
    QVERIFY(peer);
    DorselDiagnosisTool window(TestLength::settings());
    window.show();
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("txRemoteIp"));
    auto *roundTrips = window.findChild<QLabel *>(QStringLiteral("txLatency"));
    // The report of a check from the window, or none when it did not end.
    const auto check = [&](const QString &address) -> CheckReport {
        const QString before = window.checkDetails().report().savedAs;
        field->clear();
        field->setCursorPosition(0);
        QTest::keyClicks(field, address);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnStart")), Qt::LeftButton);
        // Start puts the shown report away; the check's own comes at its end.
        const auto reported = [&] {
            const QString savedAs = window.checkDetails().report().savedAs;
            return !savedAs.isEmpty() && savedAs != before;
        };
        if (!QTest::qWaitFor(reported, wholeCheckMs))
            return CheckReport();
        return window.checkDetails().report();
    };

    const CheckReport loaded = check(peerAddress);
    QVERIFY2(loaded.passed(), qPrintable(ReportText::of(loaded)));
    QVERIFY2(loaded.latencyDownload.measured() && loaded.latencyUpload.measured(), qPrintable(ReportText::of(loaded)));
    QVERIFY(roundTrips->text().contains(QStringLiteral("while downloading")));

    QVERIFY(peer->stop());
    peer.reset();
    for (const QString &address : {QStringLiteral("192.0.2.99"), peerAddress}) {
        const CheckReport failed = check(address);
        QCOMPARE(failed.peer, address);
        QVERIFY2(!failed.passed(), qPrintable(ReportText::of(failed)));
        QCOMPARE(failed.latencyDownload.sent, 0);
        QCOMPARE(failed.latencyUpload.sent, 0);
        QVERIFY(failed.roundTripsDownload.isEmpty() && failed.roundTripsUpload.isEmpty());
        QVERIFY2(!failed.findingIds.contains(QStringLiteral("queue-grows")), qPrintable(ReportText::of(failed)));
        QVERIFY2(!roundTrips->text().contains(QStringLiteral("while")), qPrintable(roundTrips->text()));
        QVERIFY(!window.measurementChart().isVisible());
        const QJsonObject json =
            QJsonDocument::fromJson(readFile(failed.savedAs + QStringLiteral(".json"))).object();
        const QJsonObject latency = json.value("latency").toObject();
        QVERIFY(latency.value("download").isNull() && latency.value("upload").isNull());
        const QString text = QString::fromUtf8(readFile(failed.savedAs + QStringLiteral(".txt")));
        QVERIFY2(!text.contains(QStringLiteral("while downloading")) && !text.contains(QStringLiteral("stutter")),
                 qPrintable(text));
    }
}

// Closed mid-check, the window still leaves the check's report, marked
// interrupted, with what had ended by then.
void TestHeadless::windowClosedMidCheck()
{
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);
    {
        DorselDiagnosisTool window(TestLength::settings());
        window.show();
        startCheck(window);
        QTRY_COMPARE_WITH_TIMEOUT(window.checkSequence().stage(), CheckSequence::Stage::Bandwidth, wholeCheckMs);
        QTest::qWait(1000);
        window.close();
    }
    const QString file = onlyReport(LogFolder::documentsLogPath(), QStringLiteral(".json"));
    QVERIFY(!file.isEmpty());
    const QJsonObject report = QJsonDocument::fromJson(readFile(file)).object();
    QCOMPARE(report.value("interrupted").toBool(), true);
    QCOMPARE(report.value("passed").toBool(), false);
    QCOMPARE(report.value("upnp").toObject().value("result").toString(), QStringLiteral("passed"));
    QCOMPARE(report.value("ports").toObject().value("result").toString(), QStringLiteral("passed"));
    QCOMPARE(report.value("bandwidth").toObject().value("result").toString(), QStringLiteral("stopped"));
    QVERIFY(report.value("bandwidth").toObject().value("durationMs").toInteger() >= 1000);
}

// A healthy link with a shallow queue: the verdict is good, in green, with
// the measured rates as its reason.
void TestHeadless::windowGoodCheck()
{
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("20mbit"), QStringLiteral("10ms")));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);
    DorselDiagnosisTool window(TestLength::settings());
    showAndStartCheck(window);
    const CheckReport report = windowReport(window, wholeCheckMs);
    QVERIFY2(report.passed(), qPrintable(ReportText::of(report)));
    QCOMPARE(window.verdict().verdict().level, Verdict::Level::Good);
    QVERIFY2(window.verdict().text().startsWith(QStringLiteral("Good: every stage passed, ")), qPrintable(window.verdict().text()));
    QVERIFY(window.verdict().isVisible());
    // The verdict is the results' first line, above the cells.
    QVERIFY(window.verdict().geometry().bottom() < window.findChild<QWidget *>(QStringLiteral("widget"))->geometry().top());
    QVERIFY(screenshot(window, QStringLiteral("window-good-check.png")));
}

// A peer that runs nothing: the verdict fails at once and says why.
void TestHeadless::windowFailedCheck()
{
    DorselDiagnosisTool window(TestLength::settings());
    showAndStartCheck(window);
    const CheckReport report = windowReport(window, 30000);
    QVERIFY(!report.savedAs.isEmpty());
    QCOMPARE(window.verdict().verdict().level, Verdict::Level::Failed);
    QCOMPARE(window.verdict().text(), QStringLiteral("Failed: 192.0.2.2 is up, but the program does not run there."));
    const QJsonObject json = QJsonDocument::fromJson(readFile(report.savedAs + QStringLiteral(".json"))).object();
    QCOMPARE(json.value("verdict").toString(), QStringLiteral("failed"));
    QCOMPARE(json.value("verdictReason").toString(), QStringLiteral("192.0.2.2 is up, but the program does not run there."));
    QVERIFY(screenshot(window, QStringLiteral("window-failed-check.png")));
}

// Stop in each stage ends the check as an interruption does: the report,
// marked interrupted, is written and shown with a failed verdict, Start
// takes a new check, and a measurement under way stops on the peer too.
void TestHeadless::windowStopInEachStage_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QStringList>("peerFirewall");
    QTest::addColumn<QString>("stopped"); // the JSON stage that was stopped
    QTest::addColumn<QString>("servedLine"); // the peer's line for a stopped measurement

    const QStringList noMulticast{QStringLiteral("in ip daddr 224.0.0.0/4 drop"), QStringLiteral("out ip daddr 224.0.0.0/4 drop")};
    QTest::newRow("UPnP") << "Upnp" << noMulticast << "upnp" << QString();
    // The peer's echo silent: the port stage waits for the UDP probe.
    QTest::newRow("ports") << "Port" << QStringList{QStringLiteral("in udp dport 6970 drop")} << "ports" << QString();
    QTest::newRow("download") << "Download" << QStringList() << "bandwidth"
                              << "192\\.0\\.2\\.1 UDP bandwidth test: stopped by the peer after \\d+\\.\\d s, sent .*";
    QTest::newRow("upload") << "Upload" << QStringList() << "bandwidth"
                            << "192\\.0\\.2\\.1 UDP upload test: stopped by the peer after \\d+\\.\\d s, received .*";
}

void TestHeadless::windowStopInEachStage()
{
    QFETCH(QString, stage);
    QFETCH(QStringList, peerFirewall);
    QFETCH(QString, stopped);
    QFETCH(QString, servedLine);

    if (!peerFirewall.isEmpty())
        QCOMPARE(lab->firewall(peerHost, peerFirewall), 0);
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("20mbit")));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);
    QByteArray served;
    servedLines(*peer, served);

    DorselDiagnosisTool window(TestLength::settings());
    showAndStartCheck(window);
    auto *progress = window.findChild<ProgressWidget *>();
    QVERIFY(progress);
    const auto reached = [&] {
        const CheckSequence::Stage now = window.checkSequence().stage();
        if (stage == QLatin1String("Upnp"))
            return now == CheckSequence::Stage::Upnp;
        if (stage == QLatin1String("Port"))
            return now == CheckSequence::Stage::Port;
        // Measuring, with the rate of a second shown.
        return now == CheckSequence::Stage::Bandwidth && progress->detail().startsWith(stage + QLatin1Char(':'))
            && progress->detail().contains(QStringLiteral("Mbit/s"));
    };
    QVERIFY(QTest::qWaitFor(reached, wholeCheckMs));
    QTest::qWait(1500);
    QVERIFY(reached());
    // What runs, for how long still, and at what rate, over the results.
    QVERIFY(progress->isVisible());
    qInfo().noquote() << "strip:" << progress->text() << "|" << progress->detail();
    if (stage == QLatin1String("Download")) {
        static const QRegularExpression measuring(
            QStringLiteral("^Download: peer → this machine, \\d+ s left, now [0-9.]+ Mbit/s$"));
        QVERIFY2(measuring.match(progress->detail()).hasMatch(), qPrintable(progress->detail()));
        QVERIFY(screenshot(window, QStringLiteral("window-check-in-progress.png")));
    }

    auto *stop = progress->findChild<QPushButton *>(QStringLiteral("btnStop"));
    QVERIFY(stop && stop->isVisible());
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(!progress->isVisible());
    QCOMPARE(window.checkSequence().stage(), CheckSequence::Stage::Stopped);
    const CheckReport report = window.checkDetails().report();
    QVERIFY(report.interrupted);
    QCOMPARE(window.verdict().text(), QStringLiteral("Failed: the check was stopped before it ended."));
    const QJsonObject json = QJsonDocument::fromJson(readFile(report.savedAs + QStringLiteral(".json"))).object();
    QCOMPARE(json.value("interrupted").toBool(), true);
    QCOMPARE(json.value("verdict").toString(), QStringLiteral("failed"));
    QCOMPARE(json.value(stopped).toObject().value("result").toString(), QStringLiteral("stopped"));
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("btnStart"))->isEnabled());
    // The peer was told to stop at once, not left sending till its limit.
    if (!servedLine.isEmpty())
        QVERIFY(waitForServedLine(*peer, served, servedLine, 5000).hasMatch());
}

// This machine's ports held by an instance of this program already
// running here (its user unit, say): the window and --check say in one
// line that it serves the peer's tests, instead of the listen failures.
void TestHeadless::backgroundInstanceServes()
{
    ProgramInHost background(*lab, checkingHost, checkingHost, program, {QStringLiteral("--serve")});
    QVERIFY(background.started() && background.serving());
    const QString line = QStringLiteral("Another instance of this program runs here and serves the peer's tests.");

    {
        DorselDiagnosisTool window(TestLength::settings());
        window.resize(640, 520);
        window.show();
        auto *ports = window.findChild<QLabel *>(QStringLiteral("txPortResult"));
        QTRY_COMPARE_WITH_TIMEOUT(ports->text(), line, 10000);
        QCOMPARE(ports->palette().color(QPalette::WindowText), QColor(Qt::black));
        QVERIFY(screenshot(window, QStringLiteral("window-background-instance.png")));
    }

    // Nothing runs on the peer: the check fails fast, and tells of the
    // background instance in the same one line.
    ProgramInHost check(*lab, checkingHost, checkingHost, program, {QStringLiteral("--check"), peerAddress},
                        QProcess::SeparateChannels);
    QCOMPARE(check.waitForExit(30000), 1);
    const QString errors = QString::fromUtf8(check.process.readAllStandardError());
    QVERIFY2(errors.contains(line + QLatin1Char('\n')), qPrintable(errors));
    QVERIFY2(!errors.contains(QStringLiteral("Can not listen")), qPrintable(errors));
    QVERIFY(background.stop());
}

// Started with a low soft limit of open files, the services raise it to
// the hard one.
void TestHeadless::descriptorLimitRaised()
{
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY2(saved.rlim_max > 256, "the hard limit of open files is too low to tell");
    rlimit low = saved;
    low.rlim_cur = 256;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto peer = servingPeer(*lab);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY(peer);

    const QByteArray limits = readFile(QStringLiteral("/proc/%1/limits").arg(peer->process.processId()));
    QByteArray openFiles;
    for (const QByteArray &line : limits.split('\n')) {
        if (line.startsWith("Max open files"))
            openFiles = line.mid(int(qstrlen("Max open files"))).simplified();
    }
    const QList<QByteArray> fields = openFiles.split(' ');
    QVERIFY2(fields.size() >= 2, openFiles.constData());
    QCOMPARE(fields.at(0), fields.at(1));
    QCOMPARE(fields.at(1).toULongLong(), quint64(saved.rlim_max));
    QVERIFY(peer->stop());
}

QTEST_MAIN(TestHeadless)
#include "tst_headless.moc"
