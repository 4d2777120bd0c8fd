#include "report/BandwidthGrade.h"
#include "report/CheckReport.h"
#include "report/LogFolder.h"
#include "report/ReportFiles.h"
#include "report/ReportJson.h"
#include "report/ReportTerms.h"
#include "report/ReportText.h"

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
    void jsonHoldsTheFigures();
    void jsonNullForNotMeasured();
    void textReadsAsAReport();
    void impossibleReportsNamed();
    void filesAreWrittenAndPurged();
    void sameSecondNeverOverwrites();
    void megabits_data();
    void megabits();
    void bandwidthGrade_data();
    void bandwidthGrade();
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
    f.durationMs = 40020;
    f.loadHeld = true;
    r.diagnosis = QStringList{QStringLiteral("First finding."), QStringLiteral("Second finding.")};
    r.findingIds = QStringList{QStringLiteral("first"), QStringLiteral("second")};
    r.upload.outcome = BandwidthResult::Outcome::NotOffered;
    return r;
}
}

void TestCheckReport::jsonHoldsTheFigures()
{
    // Through the bytes, as a reader of the file gets it.
    const QJsonObject json = QJsonDocument::fromJson(QJsonDocument(ReportJson::of(sample())).toJson()).object();
    QCOMPARE(json.value("time").toString(), QStringLiteral("2026-12-16T09:05:07+01:00"));
    QCOMPARE(json.value("schema").toInt(), 3);
    QCOMPARE(json.value("version").toString(), QStringLiteral("1.0.0.6"));
    QCOMPARE(json.value("peer").toString(), QStringLiteral("192.0.2.2"));
    QCOMPARE(json.value("ssid").toString(), QStringLiteral("Büro"));
    QCOMPARE(json.value("localAddresses").toArray().size(), 2);
    QCOMPARE(json.value("passed").toBool(), false);
    QCOMPARE(json.value("verdict").toString(), QStringLiteral("failed"));
    QCOMPARE(json.value("verdictReason").toString(),
             QStringLiteral("the peer's UPnP announcements do not get into this machine."));

    const QJsonObject upnp = json.value("upnp").toObject();
    QCOMPARE(upnp.value("result").toString(), QStringLiteral("failed"));
    QCOMPARE(upnp.value("durationMs").toInteger(), 30012);
    QCOMPARE(upnp.value("mSearchAnswered").toBool(), true);
    QCOMPARE(upnp.value("notifyReceived").toBool(), false);
    QCOMPARE(upnp.value("alsoAnswered").toArray(), (QJsonArray{"192.0.2.3", "192.0.2.7"}));

    const QJsonObject ports = json.value("ports").toObject();
    QCOMPARE(ports.value("tcpFailed").toArray(), (QJsonArray{8558, 9528}));
    QCOMPARE(ports.value("udpFailed").toArray(), QJsonArray{6970});

    // Both directions in one layout: the upload, not offered here, has the
    // download's fields, null.
    const QJsonObject bandwidth = json.value("bandwidth").toObject();
    const QJsonObject figures = bandwidth.value("download").toObject();
    const QJsonObject upload = bandwidth.value("upload").toObject();
    QCOMPARE(upload.keys(), figures.keys());
    QCOMPARE(upload.value("result").toString(), QStringLiteral("not offered"));
    QVERIFY(upload.value("bitsPerSecond").isNull());
    QCOMPARE(figures.value("result").toString(), QStringLiteral("measured"));
    QCOMPARE(figures.value("bitsPerSecond").toDouble(), 17345678.0);
    QCOMPARE(figures.value("middleMeanBitsPerSecond").toDouble(), 16000000.0);
    QCOMPARE(figures.value("samplesBitsPerSecond").toArray(), (QJsonArray{1000 * 8192, 2117.5 * 8192}));
    QCOMPARE(figures.value("datagramsLost").toInteger(), 10);
    QCOMPARE(figures.value("lossPercent").toDouble(), 0.5);
    // The rate is the settled median, written once.
    QVERIFY(!figures.contains("settledBitsPerSecond"));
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
    const QJsonObject json = QJsonDocument::fromJson(QJsonDocument(ReportJson::of(r)).toJson()).object();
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
    const QJsonObject figures = json.value("bandwidth").toObject().value("download").toObject();
    QCOMPARE(figures.value("result").toString(), QStringLiteral("not run"));
    for (const QString &key : figures.keys()) {
        if (key != QLatin1String("result"))
            QVERIFY2(figures.value(key).isNull(), qPrintable(key));
    }

    // A measurement that ran and failed has its counts, but no rate.
    r.bandwidthStage = {CheckReport::Outcome::Failed, 40000};
    r.bandwidth = BandwidthResult{BandwidthResult::Outcome::Failed, 0, {}};
    r.bandwidth.figures.datagramsExpected = 500;
    const QJsonObject failed = ReportJson::of(r).value("bandwidth").toObject();
    QCOMPARE(failed.value("durationMs").toInteger(), 40000);
    QVERIFY(failed.value("download").toObject().value("bitsPerSecond").isNull());
    QCOMPARE(failed.value("download").toObject().value("datagramsSent").toInteger(), 500);
    QCOMPARE(failed.value("download").toObject().value("datagrams").toInteger(), 0);
}

void TestCheckReport::textReadsAsAReport()
{
    const QStringList lines = ReportText::of(sample()).split(QLatin1Char('\n'));
    const QStringList expected{
        QStringLiteral("WiFi Test Tool report, 2026-12-16 09:05:07"),
        QStringLiteral("Failed: the peer's UPnP announcements do not get into this machine."),
        QString(),
        QStringLiteral("This machine: 192.0.2.1, 198.51.100.1"),
        QStringLiteral("Wi-Fi network: Büro"),
        QStringLiteral("Wi-Fi link: none, this machine has no Wi-Fi radio"),
        QStringLiteral("Peer: 192.0.2.2"),
        QString(),
        QStringLiteral("UPnP        failed (30.0 s): no NOTIFY from the peer, also answered: 192.0.2.3, 192.0.2.7"),
        QStringLiteral("Ports       failed (1.2 s): failed TCP 8558, TCP 9528, UDP 6970"),
        QStringLiteral("Bandwidth   passed (40.0 s): 17.3 Mbit/s"),
        QStringLiteral("  Download: peer → this machine: 17.3 Mbit/s"),
        QStringLiteral("    measured 40.0 s"),
        QStringLiteral("    settled from second 2: median 17.3, quartiles 16.9 to 17.6 Mbit/s"),
        QStringLiteral("    loss on the link 0.2 % (what the link itself lost: this one matters), from probing above its rate 0.3 %"),
        QStringLiteral("    loss in all 0.5 % (10 of 2000 datagrams, the probing's included), 3 out of order"),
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
    QVERIFY(ReportText::of(empty).contains(QStringLiteral("UPnP        not run\n")));
    QVERIFY(ReportText::of(empty).contains(QStringLiteral("Diagnosis: nothing to report.")));
}

// An upload whose peer reported more than was sent says so, in the JSON
// of either direction and in a line of the text; a download, counted here,
// holds 0.
void TestCheckReport::impossibleReportsNamed()
{
    CheckReport r = sample();
    r.upload = r.bandwidth;
    r.upload.figures.impossibleReports = 5;
    const QJsonObject bandwidth = ReportJson::of(r).value("bandwidth").toObject();
    QCOMPARE(bandwidth.value("upload").toObject().value("impossibleReports").toInteger(), 5);
    QCOMPARE(bandwidth.value("download").toObject().value("impossibleReports").toInteger(), 0);
    const QString text = ReportText::of(r);
    QVERIFY2(text.contains(QStringLiteral("  Upload: this machine → peer: 17.3 Mbit/s\n")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("    the peer reported more than was sent 5 times: only what was sent counts\n")), 1);
}

void TestCheckReport::filesAreWrittenAndPurged()
{
    QTemporaryDir documents;
    const LogFolder folder(documents.path() + QStringLiteral("/"));
    CheckReport report = sample();
    QCOMPARE(ReportFiles::baseName(report), QStringLiteral("DorselDiagnosisTool-report-261216-090507"));
    QString error;
    QVERIFY2(ReportFiles::write(report, folder.path(), &error), qPrintable(error));
    QCOMPARE(report.savedAs, folder.path() + QStringLiteral("DorselDiagnosisTool-report-261216-090507"));

    QFile text(folder.path() + ReportFiles::baseName(report) + QStringLiteral(".txt"));
    QVERIFY(text.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(text.readAll()), ReportText::of(report));
    QFile json(folder.path() + ReportFiles::baseName(report) + QStringLiteral(".json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(json.readAll()).object(), ReportJson::of(report));
    json.close();

    // Reports go the way of the log files.
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(json.open(QIODevice::ReadWrite));
    QVERIFY(json.setFileTime(now.addDays(-31), QFileDevice::FileModificationTime));
    json.close();
    folder.purge(now);
    QVERIFY(!json.exists());
    QVERIFY(text.exists());

    QVERIFY(!ReportFiles::write(report, documents.filePath(QStringLiteral("missing/")), &error));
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

    QVERIFY(ReportFiles::write(a, folder));
    QVERIFY(ReportFiles::write(b, folder));
    QVERIFY(ReportFiles::write(c, folder));
    QCOMPARE(a.savedAs, first);
    QCOMPARE(b.savedAs, first + QStringLiteral("-2"));
    QCOMPARE(c.savedAs, first + QStringLiteral("-4"));
    for (const CheckReport *report : {&a, &b, &c}) {
        QFile text(report->savedAs + QStringLiteral(".txt"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(text.readAll()), ReportText::of(*report));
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
    QCOMPARE(ReportTerms::megabits(bitsPerSec), text);
}

// The icon a measured rate earns.
void TestCheckReport::bandwidthGrade_data()
{
    QTest::addColumn<double>("bitsPerSec");
    QTest::addColumn<BandwidthGrade::Level>("grade");

    const double unit = 1048576;
    QTest::newRow("nothing") << 0.0 << BandwidthGrade::Level::Red;
    QTest::newRow("exactly 3 units") << 3 * unit << BandwidthGrade::Level::Red;
    QTest::newRow("3 units and one bit") << 3 * unit + 1 << BandwidthGrade::Level::Yellow;
    QTest::newRow("exactly 6 units") << 6 * unit << BandwidthGrade::Level::Yellow;
    QTest::newRow("6 units and one bit") << 6 * unit + 1 << BandwidthGrade::Level::Green;
    QTest::newRow("6 megabits of 10^6 are fewer") << 6.2e6 << BandwidthGrade::Level::Yellow;
    QTest::newRow("gigabit") << 1e9 << BandwidthGrade::Level::Green;
}

void TestCheckReport::bandwidthGrade()
{
    QFETCH(double, bitsPerSec);
    QFETCH(BandwidthGrade::Level, grade);
    QCOMPARE(BandwidthGrade::of(bitsPerSec), grade);
}

QTEST_GUILESS_MAIN(TestCheckReport)
#include "tst_checkreport.moc"
