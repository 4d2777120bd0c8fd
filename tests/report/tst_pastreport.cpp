#include "report/LogFolder.h"
#include "gui/PastChecks.h"
#include "report/PastReport.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>

#include <sys/stat.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <QTest>

// Earlier reports read back from the report folder: each file as a table
// of what a user's folder may hold, the folder's listing, and the rows the
// window shows.
class TestPastReport : public QObject
{
    Q_OBJECT

private slots:
    void fromJson_data();
    void fromJson();
    void inFolder();
    void onlyOwnRegularFiles_data();
    void onlyOwnRegularFiles();
    void sizeBound_data();
    void sizeBound();
    void rowTexts_data();
    void rowTexts();
    void reportText();
};

namespace {
const QByteArray goodReport = R"({"schema": 2, "version": "1.4.0", "time": "2026-12-16T09:05:07+01:00",
    "peer": "192.0.2.2", "passed": true, "interrupted": false,
    "bandwidth": {"result": "passed", "durationMs": 40020,
                  "figures": {"measurement": "measured", "bitsPerSecond": 17345678}}})";

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray reportAt(const QString &time, const QString &peer)
{
    return QStringLiteral(R"({"time": "%1", "peer": "%2", "passed": false, "bandwidth": {"figures": {"measurement": "failed", "bitsPerSecond": null}}})")
        .arg(time, peer)
        .toUtf8();
}
} // namespace

void TestPastReport::fromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<double>("bitsPerSecond");
    QTest::addColumn<QString>("verdict");

    const QDateTime nine(QDate(2026, 12, 16), QTime(9, 5, 7), Qt::OffsetFromUTC, 3600);
    const QString peer = QStringLiteral("192.0.2.2");
    QTest::newRow("good report") << goodReport << true << nine << peer << 17345678.0 << "passed";
    // Schema 3: both directions under bandwidth, each with its result.
    QTest::newRow("schema 3, measured") << QByteArray(R"({"schema": 3, "time": "2026-12-16T09:05:07+01:00",
        "peer": "192.0.2.2", "passed": true, "bandwidth": {"result": "passed",
        "download": {"result": "measured", "bitsPerSecond": 17345678},
        "upload": {"result": "not offered", "bitsPerSecond": null}}})") << true << nine << peer << 17345678.0 << "passed";
    QTest::newRow("schema 3, failed") << QByteArray(R"({"schema": 3, "time": "2026-12-16T09:05:07+01:00",
        "peer": "192.0.2.2", "passed": false, "bandwidth": {"result": "failed",
        "download": {"result": "failed", "bitsPerSecond": null}}})") << true << nine << peer << -1.0 << "failed";
    // Before the schema field: local time without an offset, and a rate of
    // 0 where the measurement failed.
    QTest::newRow("older schema, failed measurement")
        << QByteArray(R"({"time": "2026-12-16T09:05:07", "peer": "192.0.2.2", "passed": false, "interrupted": false,
                          "bandwidth": {"result": "failed", "durationMs": 3000,
                                        "figures": {"measurement": "failed", "bitsPerSecond": 0}},
                          "diagnosis": ["The peer did not answer."]})")
        << true << QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7)) << peer << -1.0 << "failed";
    QTest::newRow("older schema, measured") << QByteArray(R"({"time": "2026-12-16T09:05:07", "peer": "192.0.2.2",
        "passed": true, "bandwidth": {"figures": {"measurement": "measured", "bitsPerSecond": 2940000}}})")
                                            << true << QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7)) << peer
                                            << 2940000.0 << "passed";
    QTest::newRow("interrupted") << QByteArray(R"({"time": "2026-12-16T09:05:07+01:00", "peer": "192.0.2.2",
        "passed": false, "interrupted": true, "bandwidth": null})") << true << nine << peer << -1.0 << "interrupted";
    QTest::newRow("no bandwidth at all") << QByteArray(R"({"time": "2026-12-16T09:05:07+01:00", "peer": "192.0.2.2",
        "passed": false})") << true << nine << peer << -1.0 << "failed";

    // What is not a report this program wrote.
    QTest::newRow("truncated") << goodReport.left(goodReport.size() / 2) << false << QDateTime() << QString() << -1.0
                               << QString();
    QTest::newRow("empty file") << QByteArray() << false << QDateTime() << QString() << -1.0 << QString();
    QTest::newRow("not JSON") << QByteArray("WiFi Test Tool report, 2026-12-16 09:05:07\n") << false << QDateTime()
                              << QString() << -1.0 << QString();
    QTest::newRow("array") << QByteArray("[1, 2, 3]") << false << QDateTime() << QString() << -1.0 << QString();
    QTest::newRow("peer a number") << QByteArray(R"({"time": "2026-12-16T09:05:07", "peer": 3232235522, "passed": true})")
                                   << false << QDateTime() << QString() << -1.0 << QString();
    QTest::newRow("passed a string") << QByteArray(R"({"time": "2026-12-16T09:05:07", "peer": "192.0.2.2", "passed": "yes"})")
                                     << false << QDateTime() << QString() << -1.0 << QString();
    QTest::newRow("time a number") << QByteArray(R"({"time": 1797411907, "peer": "192.0.2.2", "passed": true})")
                                   << false << QDateTime() << QString() << -1.0 << QString();
    QTest::newRow("time not a time") << QByteArray(R"({"time": "yesterday", "peer": "192.0.2.2", "passed": true})")
                                     << false << QDateTime() << QString() << -1.0 << QString();
    QTest::newRow("time missing") << QByteArray(R"({"peer": "192.0.2.2", "passed": true})") << false << QDateTime()
                                  << QString() << -1.0 << QString();

    // A wrong rate leaves the rest of the report readable.
    QTest::newRow("rate a string") << QByteArray(R"({"time": "2026-12-16T09:05:07+01:00", "peer": "192.0.2.2",
        "passed": true, "bandwidth": {"figures": {"measurement": "measured", "bitsPerSecond": "fast"}}})")
                                   << true << nine << peer << -1.0 << "passed";
    QTest::newRow("rate negative") << QByteArray(R"({"time": "2026-12-16T09:05:07+01:00", "peer": "192.0.2.2",
        "passed": true, "bandwidth": {"figures": {"measurement": "measured", "bitsPerSecond": -5}}})")
                                   << true << nine << peer << -1.0 << "passed";
    QTest::newRow("figures an array") << QByteArray(R"({"time": "2026-12-16T09:05:07+01:00", "peer": "192.0.2.2",
        "passed": true, "bandwidth": {"figures": [17345678]}})") << true << nine << peer << -1.0 << "passed";
    QTest::newRow("interrupted a string") << QByteArray(R"({"time": "2026-12-16T09:05:07+01:00", "peer": "192.0.2.2",
        "passed": true, "interrupted": "no"})") << true << nine << peer << -1.0 << "passed";
    // The peer's name is shown in a row: one line, however the file reads.
    QTest::newRow("peer forging a line") << QByteArray(R"({"time": "2026-12-16T09:05:07+01:00",
        "peer": "192.0.2.2\u2028\u202e1.1.1.1\n", "passed": true})") << true << nine
        << QStringLiteral("192.0.2.2\\u2028\\u202e1.1.1.1\\x0a") << -1.0 << "passed";
}

void TestPastReport::fromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    const std::optional<PastReport> report = PastReport::fromJson(json);
    QCOMPARE(report.has_value(), read);
    if (!read)
        return;
    QFETCH(QDateTime, time);
    QFETCH(QString, peer);
    QFETCH(double, bitsPerSecond);
    QFETCH(QString, verdict);
    QCOMPARE(report->time, time);
    QCOMPARE(report->peer, peer);
    QCOMPARE(report->bitsPerSecond, bitsPerSecond);
    QCOMPARE(report->verdict(), verdict);
}

void TestPastReport::inFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString tag = QLatin1String(LogFolder::fileTag);
    // Named out of order: the listing goes by the time inside.
    QVERIFY(writeFile(folder + tag + "report-261216-090507.json", reportAt("2026-12-16T09:05:07+01:00", "192.0.2.2")));
    QVERIFY(writeFile(folder + tag + "report-261216-090507.txt", "the text\n"));
    QVERIFY(writeFile(folder + tag + "report-261217-100000.json", reportAt("2026-12-17T10:00:00+01:00", "192.0.2.3")));
    QVERIFY(writeFile(folder + tag + "report-261215-080000-2.json", reportAt("2026-12-15T08:00:00+01:00", "192.0.2.4")));
    // Skipped: broken, too large although valid, not a report's name.
    QVERIFY(writeFile(folder + tag + "report-261218-000000.json", "{\"time\": "));
    QByteArray huge = reportAt("2026-12-19T10:00:00+01:00", "192.0.2.9");
    huge.insert(1, QByteArray(" \"padding\": \"") + QByteArray(300 * 1024, 'x') + "\",");
    QVERIFY(PastReport::fromJson(huge).has_value());
    QVERIFY(writeFile(folder + tag + "report-261219-100000.json", huge));
    QVERIFY(writeFile(folder + "notes.json", reportAt("2026-12-20T10:00:00+01:00", "192.0.2.8")));
    QVERIFY(writeFile(folder + tag + "2026-12-16.log", "log\n"));

    const QList<PastReport> reports = PastReport::inFolder(folder);
    QStringList peers;
    for (const PastReport &r : reports)
        peers << r.peer;
    QCOMPARE(peers, (QStringList{"192.0.2.3", "192.0.2.2", "192.0.2.4"}));
    QCOMPARE(reports.at(1).textFile, folder + tag + "report-261216-090507.txt");
    QCOMPARE(reports.at(0).textFile, QString());

    // Only the newest files are read.
    const QList<PastReport> newest = PastReport::inFolder(folder, 3);
    QCOMPARE(newest.size(), 1);
    QCOMPARE(newest.first().peer, QStringLiteral("192.0.2.3"));

    QVERIFY(PastReport::inFolder(folder + "missing/").isEmpty());
}

// What a report folder may hold besides the program's own files, named like
// a report: none of it is listed or read, and nothing waits on it. The
// report written beside it still is listed.
void TestPastReport::onlyOwnRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("textShown");
    QTest::newRow("symlink to a report outside") << "symlink" << true;
    QTest::newRow("symlink to a directory") << "dirlink" << true;
    QTest::newRow("FIFO") << "fifo" << true;
    QTest::newRow("directory") << "directory" << true;
    QTest::newRow("another user's report") << "foreign" << true;
    QTest::newRow("the text beside a symlink") << "textlink" << false;
}

void TestPastReport::onlyOwnRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, textShown);
    QTemporaryDir dir;
    QTemporaryDir outside;
    QVERIFY(dir.isValid() && outside.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString tag = QLatin1String(LogFolder::fileTag);
    const QString own = folder + tag + "report-261216-090507";
    QVERIFY(writeFile(own + ".json", reportAt("2026-12-16T09:05:07+01:00", "192.0.2.2")));
    const QString odd = folder + tag + "report-261217-100000.json";
    const QString target = outside.filePath("secret");
    QVERIFY(writeFile(target, reportAt("2026-12-17T10:00:00+01:00", "192.0.2.66")));
    if (kind == "symlink")
        QVERIFY(QFile::link(target, odd));
    else if (kind == "dirlink")
        QVERIFY(QFile::link(outside.path(), odd));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
    else if (kind == "directory")
        QVERIFY(QDir().mkdir(odd));
    else if (kind == "foreign") {
        QVERIFY(writeFile(odd, reportAt("2026-12-17T10:00:00+01:00", "192.0.2.66")));
        const uid_t nobody = 65534;
        QCOMPARE(::chown(QFile::encodeName(odd).constData(), nobody, gid_t(-1)), 0);
    } else if (kind == "textlink") {
        QVERIFY(QFile::link(target, own + ".txt"));
    }
    if (textShown && kind != "textlink")
        QVERIFY(writeFile(own + ".txt", "the text\n"));

    QElapsedTimer clock;
    clock.start();
    const QList<PastReport> reports = PastReport::inFolder(folder);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().peer, QStringLiteral("192.0.2.2"));
    QCOMPARE(reports.first().textFile, textShown ? own + ".txt" : QString());
    // The viewer does not follow a link either.
    if (kind == "textlink")
        QCOMPARE(PastChecks::reportText(own + ".txt"), QStringLiteral("This check left no text report."));
    QCOMPARE(PastChecks::reportText(odd), QStringLiteral("This check left no text report."));
}

// A report is read up to 64 KiB; a larger file is skipped, never read whole.
void TestPastReport::sizeBound_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("listed");
    QTest::newRow("small") << 200 << true;
    QTest::newRow("64 KiB") << 65536 << true;
    QTest::newRow("one byte more") << 65537 << false;
    QTest::newRow("10 MiB") << 10 * 1024 * 1024 << false;
}

void TestPastReport::sizeBound()
{
    QFETCH(int, size);
    QFETCH(bool, listed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray json = reportAt("2026-12-16T09:05:07+01:00", "192.0.2.2");
    // Padded with spaces, which JSON allows anywhere between values.
    json.append(QByteArray(size - json.size(), ' '));
    QCOMPARE(json.size(), size);
    QVERIFY(writeFile(dir.path() + "/" + QLatin1String(LogFolder::fileTag) + "report-261216-090507.json", json));
    QCOMPARE(PastReport::inFolder(dir.path()).size(), listed ? 1 : 0);
}

void TestPastReport::rowTexts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("row");
    QTest::newRow("measured") << goodReport
                              << QStringList{"2026-12-16 09:05", "192.0.2.2", "17.3 Mbit/s", "passed"};
    QTest::newRow("not measured") << reportAt("2026-12-17T10:00:00+01:00", "192.0.2.3")
                                  << QStringList{"2026-12-17 10:00", "192.0.2.3", "not measured", "failed"};
}

void TestPastReport::rowTexts()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, row);
    const std::optional<PastReport> report = PastReport::fromJson(json);
    QVERIFY(report);
    QCOMPARE(PastChecks::rowTexts(*report), row);
}

void TestPastReport::reportText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString small = dir.filePath("small.txt");
    QVERIFY(writeFile(small, "Peer: 192.0.2.2\n"));
    QCOMPARE(PastChecks::reportText(small), QStringLiteral("Peer: 192.0.2.2\n"));
    // A huge file is cut, never read whole.
    const QString large = dir.filePath("large.txt");
    QVERIFY(writeFile(large, QByteArray(3 * 1024 * 1024, 'a')));
    const QString cut = PastChecks::reportText(large);
    QVERIFY(cut.startsWith(QString(1024, QLatin1Char('a'))));
    QVERIFY(cut.size() < 1024 * 1024 + 200);
    QVERIFY(cut.endsWith(QStringLiteral("[... cut: the file is larger than 1 MiB]")));
    QCOMPARE(PastChecks::reportText(dir.filePath("gone.txt")), QStringLiteral("This check left no text report."));
}

QTEST_GUILESS_MAIN(TestPastReport)
#include "tst_pastreport.moc"
