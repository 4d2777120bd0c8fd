#include "CheckReport.h"
#include "LogFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// The report of one check: what its JSON and text hold, and that the files
// land beside the log files and go with them when old.
class TestCheckReport : public QObject
{
    Q_OBJECT

private slots:
    void compose_data();
    void compose();
    void jsonHoldsTheFigures();
    void jsonNullForNotMeasured();
    void textReadsAsAReport();
    void uploadBesideTheDownload();
    void filesAreWrittenAndPurged();
    void sameSecondNeverOverwrites();
    void megabits_data();
    void megabits();
};

namespace {
CheckReport sample()
{
    CheckReport r;
    r.time = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7), Qt::OffsetFromUTC, 3600);
    r.localAddresses = QStringList{QStringLiteral("192.0.2.1"), QStringLiteral("198.51.100.1")};
    r.peer = QStringLiteral("192.0.2.2");
    r.ssid = QStringLiteral("Büro");
    r.upnp = {CheckReport::Outcome::Failed, 30012};
    r.mSearchReceived = true;
    r.alsoAnswered = QStringList{QStringLiteral("192.0.2.3"), QStringLiteral("192.0.2.7")};
    r.ports = {CheckReport::Outcome::Failed, 1204};
    r.tcpFailedPorts = QList<int>{8558, 9528};
    r.udpFailedPorts = QList<int>{6970};
    r.bandwidthStage = {CheckReport::Outcome::Passed, 40020};
    r.bandwidth.outcome = BandwidthResult::Outcome::Measured;
    r.bandwidth.bitsPerSec = 17345678;
    BandwidthFigures &f = r.bandwidth.figures;
    f.means.last = 17345678;
    f.means.middle = 16000000;
    f.means.overall = 15000000;
    f.samplesBitsPerSecond = QList<double>{1000 * 8192.0, 2117.5 * 8192.0};
    f.settled.fromTick = 1;
    f.settled.median = 17345678;
    f.settled.lowQuartile = 16900000;
    f.settled.highQuartile = 17600000;
    f.settled.linkLossPercent = 0.2;
    f.settled.probingLossPercent = 0.3;
    f.totalBytes = 86000000;
    f.datagramsExpected = 2000;
    f.datagramsReceived = 1990;
    f.datagramsLost = 10;
    f.outOfOrder = 3;
    r.diagnosis = QStringList{QStringLiteral("First finding."), QStringLiteral("Second finding.")};
    r.findingIds = QStringList{QStringLiteral("first"), QStringLiteral("second")};
    r.upload.outcome = BandwidthResult::Outcome::NotOffered;
    return r;
}
}

namespace {
const QDateTime checkStart(QDate(2026, 12, 16), QTime(9, 5, 7));

CheckSequence::StageTime ran(qint64 durationMs)
{
    return CheckSequence::StageTime{checkStart, durationMs};
}

// A check whose three stages ran and passed, measured at 20 Mbit/s.
CheckSequence::CheckResult passedCheck()
{
    CheckSequence::CheckResult r;
    r.peer = QHostAddress(QStringLiteral("192.0.2.2"));
    r.mSearchReceived = r.notifyReceived = true;
    r.bandwidthPort = 8557;
    r.bandwidth.outcome = BandwidthResult::Outcome::Measured;
    r.bandwidth.bitsPerSec = 20e6;
    r.bandwidth.figures.datagramsExpected = 100;
    r.bandwidth.figures.datagramsReceived = 99;
    r.bandwidth.figures.datagramsLost = 1;
    r.upnp = ran(2100);
    r.port = ran(1300);
    r.bandwidthStage = ran(40010);
    return r;
}

QString outcomes(const CheckReport &r)
{
    return QStringList{CheckReport::outcomeName(r.upnp.outcome), CheckReport::outcomeName(r.ports.outcome),
                       CheckReport::outcomeName(r.bandwidthStage.outcome)}
        .join(QLatin1Char('/'));
}
}

Q_DECLARE_METATYPE(CheckSequence::CheckResult)

// What a check's result becomes in its report: each stage's outcome and the
// facts behind it, mapped one to one.
void TestCheckReport::compose_data()
{
    QTest::addColumn<CheckSequence::CheckResult>("result");
    QTest::addColumn<QString>("stages");
    QTest::addColumn<bool>("mSearchReceived");
    QTest::addColumn<bool>("notifyReceived");
    QTest::addColumn<QString>("failedPorts");
    QTest::addColumn<QString>("measurement");

    QTest::newRow("all passed") << passedCheck() << "passed/passed/passed" << true << true << "" << "measured";

    CheckSequence::CheckResult r = passedCheck();
    r.notifyReceived = false;
    QTest::newRow("no NOTIFY only") << r << "failed/passed/passed" << true << false << "" << "measured";
    r = passedCheck();
    r.mSearchReceived = false;
    QTest::newRow("no M-SEARCH answer only") << r << "failed/passed/passed" << false << true << "" << "measured";

    r = passedCheck();
    r.tcpFailedPorts = {8558};
    r.udpFailedPorts = {6970};
    QTest::newRow("failed ports") << r << "passed/failed/passed" << true << true << "TCP 8558, UDP 6970" << "measured";

    r = passedCheck();
    r.bandwidth = BandwidthResult{BandwidthResult::Outcome::Failed, 0, {}};
    QTest::newRow("measurement failed") << r << "passed/passed/failed" << true << true << "" << "failed";

    r = passedCheck();
    r.tcpFailedPorts = {8557, 8558, 9527, 9528};
    r.bandwidthPort = 0;
    r.bandwidth = BandwidthResult{BandwidthResult::Outcome::NoPort, 0, {}};
    r.bandwidthStage = CheckSequence::StageTime();
    QTest::newRow("no port to measure on") << r << "passed/failed/failed" << true << true
                                           << "TCP 8557, TCP 8558, TCP 9527, TCP 9528" << "no port";

    // Stopped while waiting for UPnP: the port lists are the last check's
    // and say nothing of this one.
    r = CheckSequence::CheckResult();
    r.peer = QHostAddress(QStringLiteral("192.0.2.2"));
    r.tcpFailedPorts = {8558};
    r.upnp = ran(-1);
    r.stoppedByNetworkChange = true;
    QTest::newRow("stopped by a network change") << r << "stopped/not run/not run" << false << false << ""
                                                 << "not run";

    // Interrupted: what ended before stands, the rest is stopped, and the
    // port lists of a port stage that never ended are not this check's.
    r = CheckSequence::CheckResult();
    r.peer = QHostAddress(QStringLiteral("192.0.2.2"));
    r.tcpFailedPorts = {8558};
    r.upnp = ran(4000);
    r.interruptedIn = CheckSequence::Stage::Upnp;
    QTest::newRow("interrupted in the UPnP stage") << r << "stopped/stopped/stopped" << false << false << ""
                                                   << "not run";
    r = passedCheck();
    r.tcpFailedPorts = {8558};
    r.bandwidth = BandwidthResult();
    r.bandwidthStage = CheckSequence::StageTime();
    r.port = ran(700);
    r.interruptedIn = CheckSequence::Stage::Port;
    QTest::newRow("interrupted in the port stage") << r << "passed/stopped/stopped" << true << true << ""
                                                   << "not run";
    // Decided by the TCP probe alone: the UDP list is an earlier check's.
    r = CheckSequence::CheckResult();
    r.peer = QHostAddress(QStringLiteral("192.0.2.2"));
    r.tcpFailedPorts = {8557, 8558, 9527, 9528};
    r.udpFailedPorts = {6970};
    r.udpProbed = false;
    r.certainCause = TcpClients::FailureCause::Refused;
    r.bandwidth = BandwidthResult{BandwidthResult::Outcome::NoPort, 0, {}};
    r.upnp = ran(2100);
    r.port = ran(2100);
    QTest::newRow("decided: every port refused") << r << "failed/failed/failed" << false << false
                                                 << "TCP 8557, TCP 8558, TCP 9527, TCP 9528" << "no port";
    r = passedCheck();
    r.udpFailedPorts = {6970};
    r.bandwidth = BandwidthResult();
    r.bandwidthStage = ran(12000);
    r.interruptedIn = CheckSequence::Stage::Bandwidth;
    QTest::newRow("interrupted while measuring") << r << "passed/failed/stopped" << true << true << "UDP 6970"
                                                 << "not run";
}

void TestCheckReport::compose()
{
    QFETCH(CheckSequence::CheckResult, result);
    QFETCH(QString, stages);
    QFETCH(bool, mSearchReceived);
    QFETCH(bool, notifyReceived);
    QFETCH(QString, failedPorts);
    QFETCH(QString, measurement);

    HostFacts host;
    host.localAddresses = QStringList{QStringLiteral("192.0.2.1")};
    host.ssid = QStringLiteral("Lab");
    const CheckReport report = CheckReport::compose(result, host);
    QCOMPARE(outcomes(report), stages);
    QCOMPARE(report.mSearchReceived, mSearchReceived);
    QCOMPARE(report.notifyReceived, notifyReceived);
    QCOMPARE(CheckReport::failedPorts(report.tcpFailedPorts, report.udpFailedPorts).join(QStringLiteral(", ")),
             failedPorts);
    QCOMPARE(CheckReport::measurementName(report.bandwidth.outcome), measurement);
    QCOMPARE(report.passed(), stages == QLatin1String("passed/passed/passed"));
    QCOMPARE(report.interrupted, result.interruptedIn != CheckSequence::Stage::Idle);
    QCOMPARE(report.udpProbed, result.udpProbed);
    QCOMPARE(report.certainCause, result.certainCause);
    const QJsonObject portsJson = report.toJson().value(QStringLiteral("ports")).toObject();
    const bool portsEnded = report.ports.outcome == CheckReport::Outcome::Passed
                         || report.ports.outcome == CheckReport::Outcome::Failed;
    QCOMPARE(portsJson.value(QStringLiteral("tcpFailed")).isNull(), !portsEnded);
    QCOMPARE(portsJson.value(QStringLiteral("udpFailed")).isNull(), !portsEnded || !result.udpProbed);
    QCOMPARE(portsJson.value(QStringLiteral("tcpFailedBecause")).toString(),
             result.certainCause == TcpClients::FailureCause::Refused ? QStringLiteral("refused") : QString());
    QCOMPARE(report.toJson().value(QStringLiteral("interrupted")).toBool(), report.interrupted);
    QCOMPARE(report.toText().contains(QStringLiteral("\nInterrupted: the check was stopped before it ended.\n")),
             report.interrupted);

    // The facts come from the caller, never from the system.
    QCOMPARE(report.peer, QStringLiteral("192.0.2.2"));
    QCOMPARE(report.localAddresses, QStringList{QStringLiteral("192.0.2.1")});
    QCOMPARE(report.ssid, QStringLiteral("Lab"));
    if (result.upnp.ran())
        QCOMPARE(report.time, checkStart);
    QCOMPARE(report.bandwidth.figures.datagramsLost, result.bandwidth.figures.datagramsLost);
    QCOMPARE(report.bandwidthStage.durationMs, result.bandwidthStage.durationMs);
    QVERIFY(report.diagnosis.isEmpty());
}

void TestCheckReport::jsonHoldsTheFigures()
{
    // Through the bytes, as a reader of the file gets it.
    const QJsonObject json = QJsonDocument::fromJson(QJsonDocument(sample().toJson()).toJson()).object();
    QCOMPARE(json.value("time").toString(), QStringLiteral("2026-12-16T09:05:07+01:00"));
    QCOMPARE(json.value("schema").toInt(), 2);
    QCOMPARE(json.value("version").toString(), QStringLiteral("1.0.0.6"));
    QCOMPARE(json.value("peer").toString(), QStringLiteral("192.0.2.2"));
    QCOMPARE(json.value("ssid").toString(), QStringLiteral("Büro"));
    QCOMPARE(json.value("localAddresses").toArray().size(), 2);
    QCOMPARE(json.value("passed").toBool(), false);

    const QJsonObject upnp = json.value("upnp").toObject();
    QCOMPARE(upnp.value("result").toString(), QStringLiteral("failed"));
    QCOMPARE(upnp.value("durationMs").toInteger(), 30012);
    QCOMPARE(upnp.value("mSearchAnswered").toBool(), true);
    QCOMPARE(upnp.value("notifyReceived").toBool(), false);
    QCOMPARE(upnp.value("alsoAnswered").toArray(), (QJsonArray{"192.0.2.3", "192.0.2.7"}));

    const QJsonObject ports = json.value("ports").toObject();
    QCOMPARE(ports.value("tcpFailed").toArray(), (QJsonArray{8558, 9528}));
    QCOMPARE(ports.value("udpFailed").toArray(), QJsonArray{6970});

    const QJsonObject figures = json.value("bandwidth").toObject().value("figures").toObject();
    QCOMPARE(figures.value("measurement").toString(), QStringLiteral("measured"));
    QCOMPARE(figures.value("bitsPerSecond").toDouble(), 17345678.0);
    QCOMPARE(figures.value("middleMeanBitsPerSecond").toDouble(), 16000000.0);
    QCOMPARE(figures.value("samplesKiBPerSecond").toArray(), (QJsonArray{1000, 2117.5}));
    QCOMPARE(figures.value("datagramsLost").toInteger(), 10);
    QCOMPARE(figures.value("lossPercent").toDouble(), 0.5);
    QCOMPARE(figures.value("settledBitsPerSecond").toDouble(), 17345678.0);
    QCOMPARE(figures.value("settledLowQuartileBitsPerSecond").toDouble(), 16900000.0);
    QCOMPARE(figures.value("settledHighQuartileBitsPerSecond").toDouble(), 17600000.0);
    QCOMPARE(figures.value("settledFromSample").toInt(), 1);
    QCOMPARE(figures.value("linkLossPercent").toDouble(), 0.2);
    QCOMPARE(figures.value("probingLossPercent").toDouble(), 0.3);
    QCOMPARE(figures.value("outOfOrder").toInteger(), 3);
    QCOMPARE(json.value("diagnosis").toArray(),
             (QJsonArray{QJsonObject{{"id", "first"}, {"text", "First finding."}},
                         QJsonObject{{"id", "second"}, {"text", "Second finding."}}}));
}

// What a check did not measure is null in the JSON: no stage ran here, and
// the time of a stage that never ended is unknown.
void TestCheckReport::jsonNullForNotMeasured()
{
    CheckReport r;
    r.time = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7), Qt::UTC);
    r.peer = QStringLiteral("192.0.2.2");
    const QJsonObject json = QJsonDocument::fromJson(QJsonDocument(r.toJson()).toJson()).object();
    QCOMPARE(json.value("time").toString(), QStringLiteral("2026-12-16T09:05:07Z"));
    QCOMPARE(json.value("passed").toBool(), false);
    for (const char *stage : {"upnp", "ports", "bandwidth"}) {
        const QJsonObject object = json.value(QLatin1String(stage)).toObject();
        QCOMPARE(object.value("result").toString(), QStringLiteral("not run"));
        QVERIFY2(object.value("durationMs").isNull(), stage);
    }
    const QJsonObject upnp = json.value("upnp").toObject();
    QVERIFY(upnp.value("mSearchAnswered").isNull());
    QVERIFY(upnp.value("notifyReceived").isNull());
    const QJsonObject ports = json.value("ports").toObject();
    QVERIFY(ports.value("tcpFailed").isNull());
    QVERIFY(ports.value("udpFailed").isNull());
    QVERIFY(ports.value("tcpFailedBecause").isNull());
    const QJsonObject figures = json.value("bandwidth").toObject().value("figures").toObject();
    QCOMPARE(figures.value("measurement").toString(), QStringLiteral("not run"));
    for (const QString &key : figures.keys()) {
        if (key != QLatin1String("measurement"))
            QVERIFY2(figures.value(key).isNull(), qPrintable(key));
    }

    // A measurement that ran and failed has its counts, but no rate.
    r.bandwidthStage = {CheckReport::Outcome::Failed, 40000};
    r.bandwidth = BandwidthResult{BandwidthResult::Outcome::Failed, 0, {}};
    r.bandwidth.figures.datagramsExpected = 500;
    const QJsonObject failed = r.toJson().value("bandwidth").toObject();
    QCOMPARE(failed.value("durationMs").toInteger(), 40000);
    QVERIFY(failed.value("figures").toObject().value("bitsPerSecond").isNull());
    QCOMPARE(failed.value("figures").toObject().value("datagramsSent").toInteger(), 500);
    QCOMPARE(failed.value("figures").toObject().value("datagrams").toInteger(), 0);
}

// The upload has the download's fields, or says it was not offered; a
// failed upload fails the stage, a peer without it does not.
void TestCheckReport::uploadBesideTheDownload()
{
    CheckSequence::CheckResult result;
    result.peer = QHostAddress(QStringLiteral("192.0.2.2"));
    result.bandwidth = BandwidthResult{BandwidthResult::Outcome::Measured, 60000000, {}};
    result.upload = BandwidthResult{BandwidthResult::Outcome::NotOffered, 0, {}};
    CheckReport notOffered = CheckReport::compose(result, HostFacts());
    QCOMPARE(notOffered.bandwidthStage.outcome, CheckReport::Outcome::Passed);
    QCOMPARE(notOffered.toJson().value("upload").toObject(), QJsonObject({{"result", "not offered"}}));

    result.upload = BandwidthResult{BandwidthResult::Outcome::Measured, 20000000, {}};
    result.upload.figures.settled.median = 20000000;
    const QJsonObject upload = CheckReport::compose(result, HostFacts()).toJson().value("upload").toObject();
    QCOMPARE(upload.value("result").toString(), QStringLiteral("measured"));
    QCOMPARE(upload.value("bitsPerSecond").toDouble(), 20000000.0);
    QCOMPARE(upload.value("settledBitsPerSecond").toDouble(), 20000000.0);
    const QJsonObject download = CheckReport::compose(result, HostFacts()).toJson().value("bandwidth").toObject();
    QCOMPARE(download.value("figures").toObject().value("bitsPerSecond").toDouble(), 60000000.0);
    QVERIFY(CheckReport::compose(result, HostFacts()).toText().contains(
        QStringLiteral("\n  Upload: this machine → peer: 20 Mbit/s\n")));

    result.upload = BandwidthResult{BandwidthResult::Outcome::Failed, 0, {}};
    QCOMPARE(CheckReport::compose(result, HostFacts()).bandwidthStage.outcome, CheckReport::Outcome::Failed);
}

void TestCheckReport::textReadsAsAReport()
{
    const QStringList lines = sample().toText().split(QLatin1Char('\n'));
    const QStringList expected{
        QStringLiteral("WiFi Test Tool report, 2026-12-16 09:05:07"),
        QStringLiteral("This machine: 192.0.2.1, 198.51.100.1"),
        QStringLiteral("Wi-Fi network: Büro"),
        QStringLiteral("Wi-Fi link: none, this machine has no Wi-Fi radio"),
        QStringLiteral("Peer: 192.0.2.2"),
        QString(),
        QStringLiteral("UPnP        failed (30.0 s): no NOTIFY from the peer, also answered: 192.0.2.3, 192.0.2.7"),
        QStringLiteral("Ports       failed (1.2 s): failed TCP 8558, TCP 9528, UDP 6970"),
        QStringLiteral("Bandwidth   passed (40.0 s): 17.3 Mbit/s"),
        QStringLiteral("  Download: peer → this machine: 17.3 Mbit/s"),
        QStringLiteral("    settled from second 2: median 17.3, quartiles 16.9 to 17.6 Mbit/s"),
        QStringLiteral("    loss on the link 0.2 %, from probing above its rate 0.3 %"),
        QStringLiteral("    loss in all 0.5 % (10 of 2000 datagrams), 3 out of order"),
        QStringLiteral("    means: last 17.3, middle 16, overall 15 Mbit/s"),
        QStringLiteral("    per second (Mbit/s): 8.19 17.3"),
        QStringLiteral("  Upload: this machine → peer: not offered"),
        QString(),
        QStringLiteral("Diagnosis:"),
        QStringLiteral("- First finding."),
        QStringLiteral("- Second finding."),
        QString(),
    };
    QCOMPARE(lines, expected);

    CheckReport empty;
    QVERIFY(empty.toText().contains(QStringLiteral("UPnP        not run\n")));
    QVERIFY(empty.toText().contains(QStringLiteral("Diagnosis: nothing to report.")));
}

void TestCheckReport::filesAreWrittenAndPurged()
{
    QTemporaryDir documents;
    const LogFolder folder(documents.path() + QStringLiteral("/"));
    CheckReport report = sample();
    QCOMPARE(report.baseName(), QStringLiteral("DorselDiagnosisTool-report-261216-090507"));
    QString error;
    QVERIFY2(report.writeTo(folder.path(), &error), qPrintable(error));
    QCOMPARE(report.savedAs, folder.path() + QStringLiteral("DorselDiagnosisTool-report-261216-090507"));

    QFile text(folder.path() + report.baseName() + QStringLiteral(".txt"));
    QVERIFY(text.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(text.readAll()), report.toText());
    QFile json(folder.path() + report.baseName() + QStringLiteral(".json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(json.readAll()).object(), report.toJson());
    json.close();

    // Reports go the way of the log files.
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(json.open(QIODevice::ReadWrite));
    QVERIFY(json.setFileTime(now.addDays(-31), QFileDevice::FileModificationTime));
    json.close();
    folder.purge(now);
    QVERIFY(!json.exists());
    QVERIFY(text.exists());

    QVERIFY(!report.writeTo(documents.filePath(QStringLiteral("missing/")), &error));
    QVERIFY(error.contains(QStringLiteral("missing")));
}

// Checks in the same second: each report gets a name of its own, and no
// file there is replaced, not even one that is not a report.
void TestCheckReport::sameSecondNeverOverwrites()
{
    QTemporaryDir documents;
    const QString folder = documents.path() + QStringLiteral("/");
    const QString first = folder + QStringLiteral("DorselDiagnosisTool-report-261216-090507");
    CheckReport a = sample();
    CheckReport b = sample();
    b.peer = QStringLiteral("192.0.2.77");
    CheckReport c = sample();
    c.peer = QStringLiteral("192.0.2.78");
    // Someone else's file holds the third name's text half.
    QFile foreign(first + QStringLiteral("-3.txt"));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write("not ours\n");
    foreign.close();

    QVERIFY(a.writeTo(folder));
    QVERIFY(b.writeTo(folder));
    QVERIFY(c.writeTo(folder));
    QCOMPARE(a.savedAs, first);
    QCOMPARE(b.savedAs, first + QStringLiteral("-2"));
    QCOMPARE(c.savedAs, first + QStringLiteral("-4"));
    for (const CheckReport *report : {&a, &b, &c}) {
        QFile text(report->savedAs + QStringLiteral(".txt"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(text.readAll()), report->toText());
    }
    QVERIFY(foreign.open(QIODevice::ReadOnly));
    QCOMPARE(foreign.readAll(), QByteArray("not ours\n"));
    QVERIFY(!QFile::exists(first + QStringLiteral("-3.json")));
}

void TestCheckReport::megabits_data()
{
    QTest::addColumn<double>("bitsPerSec");
    QTest::addColumn<QString>("text");
    QTest::newRow("three figures") << 17345678.0 << QStringLiteral("17.3");
    QTest::newRow("hundreds") << 296400000.0 << QStringLiteral("296");
    QTest::newRow("gigabit, no exponent") << 1234567890.0 << QStringLiteral("1235");
    QTest::newRow("below one") << 524288.0 << QStringLiteral("0.524");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0");
}

void TestCheckReport::megabits()
{
    QFETCH(double, bitsPerSec);
    QFETCH(QString, text);
    QCOMPARE(CheckReport::megabits(bitsPerSec), text);
}

QTEST_GUILESS_MAIN(TestCheckReport)
#include "tst_checkreport.moc"
