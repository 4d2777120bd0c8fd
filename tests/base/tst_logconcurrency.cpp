// Several threads log while another stops, replaces and destroys loggers:
// no crash, no message reaches a stopped or replaced logger, no torn or
// interleaved line. Also built with ThreadSanitizer (DORSEL_TSAN).
//
// Every object that holds a mutex lives on the heap here, as in the
// program. ThreadSanitizer forgets a mutex only when its memory is freed
// (std::mutex's destructor tells it nothing), so mutexes of stack objects
// in successive test functions, at the same addresses, would carry the lock
// order of one object over to another: a log system's mutex in one
// function and a logger's in the next made a "lock-order inversion" that
// no thread ever performed.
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
    const auto owned = std::make_unique<LogSystem>();
    LogSystem &system = *owned;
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
    const auto owned = std::make_unique<LogSystem>();
    LogSystem &system = *owned;
    const int module = system.registerLoggedModule(QStringLiteral("Worker"));
    system.setLogLevel(LogSystem::MajorMsg);
    const auto first = std::make_unique<SimpleFileLogger>(dir.filePath(QStringLiteral("a.log")), true);
    const auto second = std::make_unique<SimpleFileLogger>(dir.filePath(QStringLiteral("b.log")), true);
    system.setLogger(first.get());
    system.startLog();

    LoggingThreads threads(&system, module);
    for (int swap = 0; threads.running(); ++swap) {
        system.stopLog();
        system.setLogger(swap % 2 ? static_cast<SysLogger *>(first.get()) : second.get());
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
    const auto installed = std::make_unique<RecordingLogger>();
    const auto diagnosis = std::make_unique<RecordingLogger>();
    diagnosis->requireRunning = false;
    system->setLogger(installed.get());
    system->setLogLevel(LogSystem::MajorMsg);
    system->startLog();

    LoggingThreads threads(system, module);
    while (threads.running()) {
        const auto entity = std::make_unique<LogDiagnoseEntity>();
        QCOMPARE(entity->requestLogControl(), 0);
        QCOMPARE(entity->redirectLogger(diagnosis.get()), 0);
        QThread::usleep(100);
        QCOMPARE(entity->restoreLogger(), 0);
        QCOMPARE(entity->redirectLogger(diagnosis.get()), 0);
    } // each entity releases control as it goes
    threads.join();
    system->stopLog();
    system->setLogger(nullptr);

    QCOMPARE(installed->overlaps.loadRelaxed(), 0);
    QCOMPARE(diagnosis->overlaps.loadRelaxed(), 0);
    QCOMPARE(installed->whileStopped, 0);
    QVERIFY(!installed->all().isEmpty());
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
    const auto installed = std::make_unique<RecordingLogger>();
    system->setLogger(installed.get());
    system->setLogLevel(LogSystem::MajorMsg);
    system->startLog();

    const auto diagnosis = std::make_unique<SimpleFileLogger>(dir.filePath(QStringLiteral("diagnosis.log")), true);
    diagnosis->start();
    const auto entity = std::make_unique<LogDiagnoseEntity>();
    QCOMPARE(entity->requestLogControl(), 0);
    QCOMPARE(entity->redirectLogger(diagnosis.get()), 0);

    LoggingThreads threads(system, module);
    while (threads.running()) {
        diagnosis->stop();
        diagnosis->start();
    }
    threads.join();
    diagnosis->stop();
    QCOMPARE(entity->restoreLogger(), 0);
    entity->releaseLogControl();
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
