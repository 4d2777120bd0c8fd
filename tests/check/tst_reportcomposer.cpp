#include "check/ReportComposer.h"
#include "report/ReportJson.h"
#include "report/ReportTerms.h"
#include "report/ReportText.h"

#include <QJsonObject>
#include <QTest>

// What a check's result becomes in its report: each stage's outcome and the
// facts behind it, and the upload beside the download.
class TestReportComposer : public QObject
{
    Q_OBJECT

private slots:
    void compose_data();
    void compose();
    void uploadBesideTheDownload();
    void quickLengthsAndIdleRoundTrips();
};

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
    return QStringList{ReportTerms::outcomeName(r.upnp.outcome), ReportTerms::outcomeName(r.ports.outcome),
                       ReportTerms::outcomeName(r.bandwidthStage.outcome)}
        .join(QLatin1Char('/'));
}
}

Q_DECLARE_METATYPE(CheckSequence::CheckResult)

// What a check's result becomes in its report: each stage's outcome and the
// facts behind it, mapped one to one.
void TestReportComposer::compose_data()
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

void TestReportComposer::compose()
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
    const CheckReport report = ReportComposer::compose(result, host);
    QCOMPARE(outcomes(report), stages);
    QCOMPARE(report.mSearchReceived, mSearchReceived);
    QCOMPARE(report.notifyReceived, notifyReceived);
    QCOMPARE(ReportTerms::failedPorts(report.tcpFailedPorts, report.udpFailedPorts).join(QStringLiteral(", ")),
             failedPorts);
    QCOMPARE(ReportTerms::measurementName(report.bandwidth.outcome), measurement);
    QCOMPARE(report.passed(), stages == QLatin1String("passed/passed/passed"));
    QCOMPARE(report.interrupted, result.interruptedIn != CheckSequence::Stage::Idle);
    QCOMPARE(report.udpProbed, result.udpProbed);
    QCOMPARE(report.certainCause, result.certainCause);
    const QJsonObject portsJson = ReportJson::of(report).value(QStringLiteral("ports")).toObject();
    const bool portsEnded = report.ports.outcome == CheckReport::Outcome::Passed
                         || report.ports.outcome == CheckReport::Outcome::Failed;
    QCOMPARE(portsJson.value(QStringLiteral("tcpFailed")).isNull(), !portsEnded);
    QCOMPARE(portsJson.value(QStringLiteral("udpFailed")).isNull(), !portsEnded || !result.udpProbed);
    QCOMPARE(portsJson.value(QStringLiteral("tcpFailedBecause")).toString(),
             result.certainCause == TcpClients::FailureCause::Refused ? QStringLiteral("refused") : QString());
    QCOMPARE(ReportJson::of(report).value(QStringLiteral("interrupted")).toBool(), report.interrupted);
    QCOMPARE(ReportText::of(report).contains(QStringLiteral("\nInterrupted: the check was stopped before it ended.\n")),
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

// The upload has the download's fields, or says it was not offered; a
// failed upload fails the stage, a peer without it does not.
void TestReportComposer::uploadBesideTheDownload()
{
    CheckSequence::CheckResult result;
    result.peer = QHostAddress(QStringLiteral("192.0.2.2"));
    result.bandwidth = BandwidthResult{BandwidthResult::Outcome::Measured, 60000000, {}};
    result.upload = BandwidthResult{BandwidthResult::Outcome::NotOffered, 0, {}};
    // Round trips gathered while the peer said it offers no upload tell
    // nothing of an upload's load.
    CheckReport gathered;
    gathered.latencyUpload.sent = 2;
    gathered.roundTripsUpload.append(RoundTrip{});
    CheckReport notOffered = ReportComposer::compose(result, HostFacts(), gathered);
    QCOMPARE(notOffered.bandwidthStage.outcome, CheckReport::Outcome::Passed);
    QCOMPARE(notOffered.latencyUpload.sent, 0);
    QVERIFY(notOffered.roundTripsUpload.isEmpty());
    const QJsonObject notOfferedJson = ReportJson::of(notOffered).value("bandwidth").toObject().value("upload").toObject();
    QCOMPARE(notOfferedJson.value("result").toString(), QStringLiteral("not offered"));
    QVERIFY(notOfferedJson.value("bitsPerSecond").isNull());

    result.upload = BandwidthResult{BandwidthResult::Outcome::Measured, 20000000, {}};
    result.upload.figures.settled.median = 20000000;
    const QJsonObject bandwidth = ReportJson::of(ReportComposer::compose(result, HostFacts())).value("bandwidth").toObject();
    const QJsonObject upload = bandwidth.value("upload").toObject();
    QCOMPARE(upload.value("result").toString(), QStringLiteral("measured"));
    QCOMPARE(upload.value("bitsPerSecond").toDouble(), 20000000.0);
    QCOMPARE(bandwidth.value("download").toObject().value("bitsPerSecond").toDouble(), 60000000.0);
    QVERIFY(ReportText::of(ReportComposer::compose(result, HostFacts())).contains(
        QStringLiteral("\n  Upload: this machine → peer: 20 Mbit/s\n")));

    result.upload = BandwidthResult{BandwidthResult::Outcome::Failed, 0, {}};
    QCOMPARE(ReportComposer::compose(result, HostFacts()).bandwidthStage.outcome, CheckReport::Outcome::Failed);
}

// The sequence's idle round trips are the report's; each direction tells
// how long it measured and whether a quick check ended it early.
void TestReportComposer::quickLengthsAndIdleRoundTrips()
{
    CheckSequence::CheckResult result = passedCheck();
    result.quick = true;
    result.idleLatency.sent = result.idleLatency.received = 10;
    result.idleLatency.medianMs = 0.3;
    result.idleLatency.durationMs = 2010;
    result.bandwidth.figures.quick = true;
    result.bandwidth.figures.endedSteady = true;
    result.bandwidth.figures.durationMs = 9400;
    result.bandwidth.figures.loadHeld = true;
    result.upload = BandwidthResult{BandwidthResult::Outcome::Measured, 8e6, {}};
    result.upload.figures.quick = true;
    result.upload.figures.durationMs = 40000;

    const CheckReport report = ReportComposer::compose(result, HostFacts());
    QCOMPARE(report.latencyIdle.received, 10);
    QCOMPARE(report.latencyIdle.durationMs, 2010);
    const QJsonObject json = ReportJson::of(report);
    QCOMPARE(json.value("latency").toObject().value("idle").toObject().value("durationMs").toInteger(), 2010);
    const QJsonObject bandwidth = json.value("bandwidth").toObject();
    QCOMPARE(bandwidth.value("quick").toBool(), true);
    const QJsonObject download = bandwidth.value("download").toObject();
    QCOMPARE(download.value("durationMs").toInteger(), 9400);
    QCOMPARE(download.value("endedEarly").toBool(), true);
    const QJsonObject upload = bandwidth.value("upload").toObject();
    QCOMPARE(upload.value("durationMs").toInteger(), 40000);
    QCOMPARE(upload.value("endedEarly").toBool(true), false);
    const QString text = ReportText::of(report);
    QVERIFY2(text.contains(QStringLiteral("\n    measured 9.4 s, ended early: its rate was steady\n")), qPrintable(text));
    // The upload's sender was not held: its loaded round trips are the
    // whole measurement's.
    QVERIFY2(text.contains(QStringLiteral("\n    measured 40.0 s, its whole length: its rate did not steady sooner; not "
                                          "held above the link's rate, so its round trips under load are the whole "
                                          "measurement's\n")),
             qPrintable(text));
    QCOMPARE(download.value("workingLoad").toBool(), true);
    QCOMPARE(upload.value("workingLoad").toBool(true), false);
}

QTEST_GUILESS_MAIN(TestReportComposer)
#include "tst_reportcomposer.moc"
