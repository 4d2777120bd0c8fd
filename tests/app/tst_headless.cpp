#include "CheckDetails.h"
#include "DorselDiagnosisTool.h"
#include "LogFolder.h"
#include "harness/NetLab.h"
#include "harness/ProgramInHost.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
    void multicastDroppedAtPeer();
    void windowReportOnShapedLink();
    void usage();

private:
    std::unique_ptr<NetLab> lab;
    QTemporaryDir home;
};

namespace {
const int checkingHost = 0;
const int peerHost = 1;
const QString peerAddress = QStringLiteral("192.0.2.2");
const int wholeCheckMs = 120000;
const QString program = QStringLiteral(DORSEL_PROGRAM);

// Shapes what the link delivers to the checking host. Even a healthy link
// is held to a modest rate: unshaped, each measurement would take a core
// of a busy test machine for 40 seconds.
bool shapeTowardsChecker(NetLab &lab, const QString &rate)
{
    return lab.runOutside(QStringLiteral("tc qdisc add dev %1 root tbf rate %2 burst 32kbit latency 400ms")
                              .arg(lab.legName(checkingHost), rate)) == 0;
}

std::unique_ptr<ProgramInHost> servingPeer(NetLab &lab)
{
    auto peer = std::make_unique<ProgramInHost>(lab, peerHost, checkingHost, program,
                                                QStringList{QStringLiteral("--serve")});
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
    QString logFolder;
};

CheckRun checkFromHost(NetLab &lab, const QStringList &options)
{
    CheckRun run;
    run.check = std::make_unique<ProgramInHost>(lab, checkingHost, checkingHost, program,
                                                QStringList{QStringLiteral("--check"), peerAddress} + options);
    run.status = run.check->waitForExit(wholeCheckMs);
    run.output = run.check->process.readAllStandardOutput();
    run.logFolder = run.check->logFolder();
    qInfo().noquote() << "--check" << options.join(QLatin1Char(' ')) << "exit" << run.status << "\n"
                      << QString::fromUtf8(run.output);
    return run;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

void TestHeadless::serveAndCheck()
{
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("20mbit")));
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
    const QJsonObject figures = bandwidth.value("figures").toObject();
    QCOMPARE(figures.value("measurement").toString(), QStringLiteral("measured"));
    QVERIFY(figures.value("bitsPerSecond").toDouble() > 6 * 1048576.0);
    const qsizetype samples = figures.value("samplesKiBPerSecond").toArray().size();
    QVERIFY2(samples >= 38 && samples <= 40, qPrintable(QString::number(samples)));
    QVERIFY(figures.value("datagrams").toInteger() > 0);
    QVERIFY(figures.value("datagramsSent").toInteger() >= figures.value("datagrams").toInteger());
    QCOMPARE(report.value("diagnosis").toArray().size(), 0);

    // The same report lies beside the checking side's log files.
    const QString file = onlyReport(run.logFolder, QStringLiteral(".json"));
    QVERIFY2(!file.isEmpty(), qPrintable(run.logFolder));
    QCOMPARE(QJsonDocument::fromJson(readFile(file)).object(), report);

    // SIGTERM ends the services promptly, their log file complete.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(peer->stop());
    qInfo("--serve ended %lld ms after SIGTERM", clock.elapsed());
    QVERIFY(clock.elapsed() < 5000);
    const QByteArray log = peer->log();
    QVERIFY(log.endsWith('\n'));
    QVERIFY(log.contains("UdpBandwidthServer : Receive stop sending bandwidth data"));
}

void TestHeadless::multicastDroppedAtPeer()
{
    QCOMPARE(lab->run(peerHost, QStringLiteral("nft add table inet e2e"
                                               " && nft add chain inet e2e in '{ type filter hook input priority 0; }'"
                                               " && nft add chain inet e2e out '{ type filter hook output priority 0; }'"
                                               " && nft add rule inet e2e in ip daddr 224.0.0.0/4 drop"
                                               " && nft add rule inet e2e out ip daddr 224.0.0.0/4 drop")),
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
    QVERIFY(!onlyReport(run.logFolder, QStringLiteral(".txt")).isEmpty());
}

void TestHeadless::windowReportOnShapedLink()
{
    // Below the rate the peer offers once its rate control has climbed.
    QVERIFY(shapeTowardsChecker(*lab, QStringLiteral("3mbit")));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    DorselDiagnosisTool window;
    window.resize(640, 520);
    window.show();
    auto *address = window.findChild<QLineEdit *>(QStringLiteral("txRemoteIp"));
    auto *start = window.findChild<QPushButton *>(QStringLiteral("btnStart"));
    QTest::keyClicks(address, peerAddress);
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.checkDetails().isVisible(), wholeCheckMs);

    const CheckReport &report = window.checkDetails().report();
    QCOMPARE(report.bandwidth.outcome, BandwidthResult::Outcome::Measured);
    QVERIFY2(report.bandwidth.figures.datagramsLost > 0, qPrintable(report.toText()));
    QVERIFY(report.bandwidth.bitsPerSec < 3.5e6);
    QVERIFY(!report.diagnosis.isEmpty());

    // The copy is the report file, byte for byte.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnCopyReport")), Qt::LeftButton);
    const QString file = onlyReport(LogFolder::documentsLogPath(), QStringLiteral(".txt"));
    QVERIFY(!file.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(readFile(file)));

    const QDir shots(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    shots.mkpath(QStringLiteral("."));
    QVERIFY(window.grab().save(shots.filePath(QStringLiteral("report-shaped-link.png"))));
}

void TestHeadless::usage()
{
    ProgramInHost help(*lab, checkingHost, checkingHost, program, {QStringLiteral("--help")});
    QCOMPARE(help.waitForExit(10000), 0);
    const QByteArray text = help.process.readAllStandardOutput();
    for (const char *option : {"--serve", "--check <address>", "--json", "--help", "--version"})
        QVERIFY2(text.contains(option), option);

    ProgramInHost bad(*lab, checkingHost, checkingHost, program, {QStringLiteral("--check"), QStringLiteral("192.0.2")});
    QCOMPARE(bad.waitForExit(10000), 2);
    ProgramInHost self(*lab, checkingHost, checkingHost, program, {QStringLiteral("--check"), lab->address(checkingHost)});
    QCOMPARE(self.waitForExit(10000), 2);
}

QTEST_MAIN(TestHeadless)
#include "tst_headless.moc"
