#include "common/LogThrottle.h"
#include "harness/LogCapture.h"

#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {
const ModuleLog testModule("ThrottleTest");
const QString kind = QStringLiteral("receive data and send data to:");

QList<LogCapture::Line> linesOf(const LogCapture &capture)
{
    return capture.lines(testModule.name());
}

// The count a "left out" line reports, or -1 for any other line.
int leftOutCount(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+) similar lines left out: (.*)\\.\\.\\.$"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() && match.captured(2) == kind ? match.captured(1).toInt() : -1;
}
}

// What a peer can make us log: a bounded number of lines per second, and
// the count of those left out.
class TestLogThrottle : public QObject
{
    Q_OBJECT

private slots:
    void burstThenNextSecond_data();
    void burstThenNextSecond();
    void leftOutReportedWhenThrottleGoes();
    void everyLineCountedAcrossThreads();
};

void TestLogThrottle::burstThenNextSecond_data()
{
    QTest::addColumn<int>("burst");
    QTest::addColumn<int>("passed");
    QTest::newRow("below the limit") << 5 << 5;
    QTest::newRow("at the limit") << 20 << 20;
    QTest::newRow("far above it") << 5000 << 20;
}

void TestLogThrottle::burstThenNextSecond()
{
    QFETCH(int, burst);
    QFETCH(int, passed);
    LogCapture capture;
    LogThrottle throttle(testModule, kind);
    for (int i = 0; i < burst; ++i)
        throttle.write(LogSystem::MajorMsg, kind + QString::number(i));

    QList<LogCapture::Line> lines = linesOf(capture);
    QCOMPARE(lines.size(), passed);
    for (int i = 0; i < passed; ++i) {
        QCOMPARE(lines.at(i).text, kind + QString::number(i));
        QCOMPARE(lines.at(i).level, int(LogSystem::MajorMsg));
    }

    QTest::qWait(1100);
    throttle.write(LogSystem::MinorMsg, kind + QStringLiteral("later"));
    lines = linesOf(capture).mid(passed);
    QList<QString> texts;
    for (const LogCapture::Line &line : lines)
        texts.append(line.text);
    QList<QString> expected;
    if (burst > passed)
        expected.append(QStringLiteral("%1 similar lines left out: %2...").arg(burst - passed).arg(kind));
    expected.append(kind + QStringLiteral("later"));
    QCOMPARE(texts, expected);
}

void TestLogThrottle::leftOutReportedWhenThrottleGoes()
{
    LogCapture capture;
    {
        LogThrottle throttle(testModule, kind, 2);
        for (int i = 0; i < 7; ++i)
            throttle.major(kind);
    }
    const QList<LogCapture::Line> lines = linesOf(capture);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(leftOutCount(lines.last().text), 5);
}

// Lines that went through plus the counts reported add up to every line
// written, however threads interleave.
void TestLogThrottle::everyLineCountedAcrossThreads()
{
    const int threads = 4;
    const int linesPerThread = 20000;
    LogCapture capture;
    {
        LogThrottle throttle(testModule, kind);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&throttle] {
                for (int i = 0; i < linesPerThread; ++i)
                    throttle.major(kind + QStringLiteral("x"));
            });
        for (std::thread &writer : writers)
            writer.join();
    }
    int total = 0;
    int passed = 0;
    for (const LogCapture::Line &line : linesOf(capture)) {
        const int count = leftOutCount(line.text);
        total += count < 0 ? 1 : count;
        passed += count < 0 ? 1 : 0;
    }
    QCOMPARE(total, threads * linesPerThread);
    QVERIFY(passed < threads * linesPerThread / 10);
}

QTEST_GUILESS_MAIN(TestLogThrottle)
#include "tst_logthrottle.moc"
