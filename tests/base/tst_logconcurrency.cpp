// Several threads log while another stops, replaces and destroys loggers:
// no crash, no message reaches a stopped or replaced logger, no torn or
// interleaved line. Also built with ThreadSanitizer (DORSEL_TSAN).
#include "RecordingLogger.h"

#include <LogDiagnoseEntity.h>
#include <LogSystem.h>
#include <SimpleFileLogger.h>

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {
const int loggingThreads = 4;
const int messagesPerThread = 3000;
// Long enough that a torn write would show inside a line.
const QString padding(120, QLatin1Char('x'));

// Threads that log a fixed number of messages each; the test swaps loggers
// for as long as they run.
class LoggingThreads
{
public:
    LoggingThreads(LogSystem *system, int module)
    {
        for (int t = 0; t < loggingThreads; ++t)
            threads.emplace_back([this, system, module, t] {
                for (int i = 0; i < messagesPerThread; ++i)
                    system->log(module, LogSystem::MajorMsg, QStringLiteral("thread %d message %d %s"), t, i,
                                qPrintable(padding));
                ++finished;
            });
    }
    bool running() const { return finished < loggingThreads; }
    void join()
    {
        for (std::thread &thread : threads)
            thread.join();
    }

private:
    std::vector<std::thread> threads;
    std::atomic<int> finished{0};
};
}

class TestLogConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void loggersSwappedWhileThreadsLog();
    void fileLinesStayWhole();
    void diagnoseRedirectWhileThreadsLog();
    void redirectedFileLoggerStoppedByOwner();
};

void TestLogConcurrency::loggersSwappedWhileThreadsLog()
{
    LogSystem system;
    const int module = system.registerLoggedModule(QStringLiteral("Worker"));
    system.setLogLevel(LogSystem::DetailMsg);
    std::atomic<bool> logging{true};

    std::vector<std::unique_ptr<RecordingLogger>> retired;
    auto first = std::make_unique<RecordingLogger>();
    system.setLogger(first.get());
    system.startLog();
    LoggingThreads threads(&system, module);
    std::thread registering([&] {
        for (int i = 0; logging; ++i)
            system.registerLoggedModule(QStringLiteral("late%1").arg(i % 200));
    });

    std::unique_ptr<RecordingLogger> current = std::move(first);
    for (int swap = 0; threads.running(); ++swap) {
        system.stopLog();
        auto next = std::make_unique<RecordingLogger>();
        system.setLogger(next.get());
        system.startLog();
        if (swap % 2)
            current.reset(); // destroyed while messages are in flight
        else
            retired.push_back(std::move(current));
        current = std::move(next);
        QThread::usleep(100);
    }
    threads.join();
    logging = false;
    registering.join();
    system.stopLog();
    system.setLogger(nullptr);
    retired.push_back(std::move(current));

    int delivered = 0;
    for (const auto &logger : retired) {
        QCOMPARE(logger->overlaps.loadRelaxed(), 0);
        QCOMPARE(logger->whileStopped, 0);
        delivered += logger->all().size();
    }
    QVERIFY(delivered > 0);
}

void TestLogConcurrency::fileLinesStayWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogSystem system;
    const int module = system.registerLoggedModule(QStringLiteral("Worker"));
    system.setLogLevel(LogSystem::MajorMsg);
    SimpleFileLogger first(dir.filePath(QStringLiteral("a.log")), true);
    SimpleFileLogger second(dir.filePath(QStringLiteral("b.log")), true);
    system.setLogger(&first);
    system.startLog();

    LoggingThreads threads(&system, module);
    for (int swap = 0; threads.running(); ++swap) {
        system.stopLog();
        system.setLogger(swap % 2 ? static_cast<SysLogger *>(&first) : &second);
        system.startLog();
        QThread::usleep(100);
    }
    threads.join();
    system.stopLog();

    const QRegularExpression whole(QStringLiteral(
        "^MAJOR MSG     \\d\\d:\\d\\d:\\d\\d\\.\\d{3} Worker : thread \\d message \\d+ %1$").arg(padding));
    const QRegularExpression header(QStringLiteral("^-{19} Log file started at \\S+ -{19}$"));
    int messages = 0;
    for (const char *name : {"a.log", "b.log"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        while (!file.atEnd()) {
            const QString line = QString::fromLatin1(file.readLine()).chopped(1);
            if (header.match(line).hasMatch())
                continue;
            QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
            ++messages;
        }
    }
    QVERIFY(messages > 0);
    QVERIFY(messages <= loggingThreads * messagesPerThread);
}

void TestLogConcurrency::diagnoseRedirectWhileThreadsLog()
{
    LogSystem *system = LogSystem::getSysLogSystem();
    const int module = system->registerLoggedModule(QStringLiteral("Worker"));
    RecordingLogger installed;
    RecordingLogger diagnosis;
    diagnosis.requireRunning = false;
    system->setLogger(&installed);
    system->setLogLevel(LogSystem::MajorMsg);
    system->startLog();

    LoggingThreads threads(system, module);
    while (threads.running()) {
        LogDiagnoseEntity entity;
        QCOMPARE(entity.requestLogControl(), 0);
        QCOMPARE(entity.redirectLogger(&diagnosis), 0);
        QThread::usleep(100);
        QCOMPARE(entity.restoreLogger(), 0);
        QCOMPARE(entity.redirectLogger(&diagnosis), 0);
    } // each entity releases control as it goes
    threads.join();
    system->stopLog();
    system->setLogger(nullptr);

    QCOMPARE(installed.overlaps.loadRelaxed(), 0);
    QCOMPARE(diagnosis.overlaps.loadRelaxed(), 0);
    QCOMPARE(installed.whileStopped, 0);
    QVERIFY(!installed.all().isEmpty());
}

// A diagnosis redirects the log system to a file logger whose owner starts
// and stops it on its own, before the diagnosis restores the old logger,
// while other threads log: the logger's own start, stop and log exclude
// each other.
void TestLogConcurrency::redirectedFileLoggerStoppedByOwner()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogSystem *system = LogSystem::getSysLogSystem();
    const int module = system->registerLoggedModule(QStringLiteral("Worker"));
    RecordingLogger installed;
    system->setLogger(&installed);
    system->setLogLevel(LogSystem::MajorMsg);
    system->startLog();

    SimpleFileLogger diagnosis(dir.filePath(QStringLiteral("diagnosis.log")), true);
    diagnosis.start();
    LogDiagnoseEntity entity;
    QCOMPARE(entity.requestLogControl(), 0);
    QCOMPARE(entity.redirectLogger(&diagnosis), 0);

    LoggingThreads threads(system, module);
    while (threads.running()) {
        diagnosis.stop();
        diagnosis.start();
    }
    threads.join();
    diagnosis.stop();
    QCOMPARE(entity.restoreLogger(), 0);
    entity.releaseLogControl();
    system->stopLog();
    system->setLogger(nullptr);

    // Lines that met the logger stopped are lost; those that met it open
    // are whole.
    QFile file(dir.filePath(QStringLiteral("diagnosis.log")));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QRegularExpression whole(QStringLiteral(
        "^(-{19} Log file started at \\S+ -{19}|MAJOR MSG     \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  : thread \\d message \\d+ %1)$").arg(padding));
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).chopped(1);
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestLogConcurrency)
#include "tst_logconcurrency.moc"
