#include "report/LatencySummary.h"

#include <QJsonValue>
#include <QJsonObject>
#include <QTest>

// How a report tells the round trips of each phase.
class TestLatencySummary : public QObject
{
    Q_OBJECT

private slots:
    void lines();
    void olderEcho();
    void idleTookLonger();
    void responsiveness_data();
    void responsiveness();
};

void TestLatencySummary::lines()
{
    LatencyFigures idle;
    idle.sent = idle.received = 20;
    idle.minMs = 0.2;
    idle.medianMs = 0.4;
    idle.p90Ms = 1.5;
    idle.maxMs = 2.2;
    idle.jitterMs = 0.3;
    LatencyFigures loaded = idle;
    loaded.received = 118;
    loaded.sent = 120;
    loaded.medianMs = 393.4;
    loaded.p90Ms = 401;
    loaded.maxMs = 420;
    loaded.jitterMs = 12;
    LatencyFigures silent;
    silent.sent = 5;

    QCOMPARE(LatencySummary::lines(idle, loaded, silent),
             (QStringList{"Latency (round trips through the peer's UDP echo):",
                          "  idle: median 0.4 ms (min 0.2, 90 % 1.5, max 2.2, jitter 0.3 ms; 20 of 20 answered)",
                          "  while downloading: median 393 ms (min 0.2, 90 % 401, max 420, jitter 12 ms; 118 of 120 answered)",
                          "    responsiveness 153 RPM, low: calls and games stutter while the link is busy",
                          "  while uploading: none of 5 probes answered"}));
    QCOMPARE(LatencySummary::lines(idle, LatencyFigures(), LatencyFigures()).size(), 2);
}

// Answers without the probes' token are shown, and said to be unverified,
// in the text and in the JSON.
void TestLatencySummary::olderEcho()
{
    LatencyFigures older;
    older.sent = older.received = 10;
    older.minMs = older.medianMs = older.p90Ms = older.maxMs = 1.4;
    older.olderEcho = true;
    LatencyFigures tokened = older;
    tokened.olderEcho = false;
    QCOMPARE(LatencySummary::lines(LatencyFigures(), older, tokened),
             (QStringList{"Latency (round trips through the peer's UDP echo):",
                          "  while downloading: median 1.4 ms (min 1.4, 90 % 1.4, max 1.4, jitter 0.0 ms; 10 of 10 answered "
                          "by an older echo, unverified)",
                          "    responsiveness 42857 RPM, high: calls and games stay smooth while the link is busy",
                          "  while uploading: median 1.4 ms (min 1.4, 90 % 1.4, max 1.4, jitter 0.0 ms; 10 of 10 answered)",
                          "    responsiveness 42857 RPM, high: calls and games stay smooth while the link is busy"}));
    const QJsonObject json = LatencySummary::json(LatencyFigures(), older, tokened);
    QCOMPARE(json.value("download").toObject().value("olderEcho"), QJsonValue(true));
    QCOMPARE(json.value("upload").toObject().value("olderEcho"), QJsonValue(false));
}

// Answers that were missing or late kept the idle phase going: the line
// says so, and how long it took.
void TestLatencySummary::idleTookLonger()
{
    LatencyFigures idle;
    idle.sent = 16;
    idle.received = 10;
    idle.minMs = idle.medianMs = idle.p90Ms = idle.maxMs = 0.3;
    idle.durationMs = 5240;
    QCOMPARE(LatencySummary::lines(idle, LatencyFigures(), LatencyFigures()).value(1),
             QStringLiteral("  idle: median 0.3 ms (min 0.3, 90 % 0.3, max 0.3, jitter 0.0 ms; 10 of 16 answered), "
                            "in 5.2 s: longer than the usual 2.0 s, answers were missing or late"));
    idle.durationMs = 2050;
    QVERIFY(!LatencySummary::lines(idle, LatencyFigures(), LatencyFigures()).value(1).contains("longer"));
}

void TestLatencySummary::responsiveness_data()
{
    QTest::addColumn<double>("medianMs");
    QTest::addColumn<int>("answered");
    QTest::addColumn<double>("rpm");
    QTest::addColumn<QString>("grade");

    QTest::newRow("an idle-fast link") << 0.5 << 12 << 120000.0 << "high";
    QTest::newRow("60 ms: high") << 60.0 << 12 << 1000.0 << "high";
    QTest::newRow("75 ms: medium") << 75.0 << 12 << 800.0 << "medium";
    QTest::newRow("200 ms: medium") << 200.0 << 12 << 300.0 << "medium";
    QTest::newRow("240 ms: low") << 240.0 << 12 << 250.0 << "low";
    QTest::newRow("a 400 ms queue full") << 400.0 << 12 << 150.0 << "low";
    QTest::newRow("too few answers") << 400.0 << 2 << 0.0 << "";
    QTest::newRow("none answered") << 0.0 << 0 << 0.0 << "";
}

void TestLatencySummary::responsiveness()
{
    QFETCH(double, medianMs);
    QFETCH(int, answered);
    QFETCH(double, rpm);
    QFETCH(QString, grade);
    LatencyFigures loaded;
    loaded.sent = 12;
    loaded.received = answered;
    loaded.minMs = loaded.medianMs = loaded.p90Ms = loaded.maxMs = medianMs;
    QCOMPARE(LatencySummary::rpm(loaded), rpm);
    QCOMPARE(LatencySummary::responsivenessName(LatencySummary::responsiveness(loaded)), grade);
    const QJsonObject json = LatencySummary::json(LatencyFigures(), loaded, LatencyFigures());
    const QJsonObject download = json.value(QStringLiteral("download")).toObject();
    QCOMPARE(download.value(QStringLiteral("rpm")).toDouble(), double(qRound(rpm)));
    QCOMPARE(download.value(QStringLiteral("responsiveness")).toString(), grade);
    QCOMPARE(download.value(QStringLiteral("responsiveness")).isNull(), grade.isEmpty());
}

QTEST_APPLESS_MAIN(TestLatencySummary)
#include "tst_latencysummary.moc"
