#include "report/LatencySummary.h"

#include <QJsonValue>
#include <QTest>

// How a report tells the round trips of each phase.
class TestLatencySummary : public QObject
{
    Q_OBJECT

private slots:
    void lines();
    void olderEcho();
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
                          "  while uploading: median 1.4 ms (min 1.4, 90 % 1.4, max 1.4, jitter 0.0 ms; 10 of 10 answered)"}));
    const QJsonObject json = LatencySummary::json(LatencyFigures(), older, tokened);
    QCOMPARE(json.value("download").toObject().value("olderEcho"), QJsonValue(true));
    QCOMPARE(json.value("upload").toObject().value("olderEcho"), QJsonValue(false));
}

QTEST_APPLESS_MAIN(TestLatencySummary)
#include "tst_latencysummary.moc"
