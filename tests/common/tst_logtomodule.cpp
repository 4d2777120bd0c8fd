#include "common/LogToModule.h"

#include "harness/LogCapture.h"

#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <vector>

// logToModule: lazy registration, the level filter, percent signs, several
// threads at once, and a module the log system refuses.
class TestLogToModule : public QObject
{
    Q_OBJECT

private slots:
    void registersOnFirstUse();
    void minorMessageRegistersButIsDropped();
    void percentSignsPassUnchanged_data();
    void percentSignsPassUnchanged();
    void threadsRegisterEachNameOnce();
    // Fills the process-wide module table: keep it last.
    void refusedModuleIsAskedOnce();
};

namespace {

// Counts the registrations the log system reports to its logger.
class RegistrationCapture : public LogCapture
{
public:
    using LogCapture::LogCapture;
    void moduleRegistered(QString name, int) override
    {
        QMutexLocker locker(&countMutex);
        registrations.append(name);
    }
    int registrationsOf(const QString &name)
    {
        QMutexLocker locker(&countMutex);
        return registrations.count(name);
    }

private:
    QMutex countMutex;
    QStringList registrations;
};

int modulesNamed(const QString &name)
{
    return LogSystem::getSysLogSystem()->getRegisteredModules().count(name);
}

} // namespace

void TestLogToModule::registersOnFirstUse()
{
    RegistrationCapture capture;
    const QString module = QStringLiteral("FirstUseModule");
    QCOMPARE(modulesNamed(module), 0);

    logToModule(module, LogSystem::MajorMsg, QStringLiteral("first"));
    QCOMPARE(modulesNamed(module), 1);
    QCOMPARE(capture.registrationsOf(module), 1);

    logToModule(module, LogSystem::Critical, QStringLiteral("second"));
    QCOMPARE(capture.registrationsOf(module), 1);
    QVERIFY(capture.contains(module, LogSystem::MajorMsg, QStringLiteral("first")));
    QVERIFY(capture.contains(module, LogSystem::Critical, QStringLiteral("second")));
}

void TestLogToModule::minorMessageRegistersButIsDropped()
{
    LogCapture capture(LogSystem::MajorMsg); // the program's threshold
    const QString module = QStringLiteral("MinorOnlyModule");
    logToModule(module, LogSystem::MinorMsg, QStringLiteral("detail"));
    QCOMPARE(modulesNamed(module), 1);
    QVERIFY(capture.lines(module).isEmpty());

    logToModule(module, LogSystem::MajorMsg, QStringLiteral("major"));
    QCOMPARE(capture.lines(module).size(), 1);
}

void TestLogToModule::percentSignsPassUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("percent at the end") << QStringLiteral("loss 100%");
    QTest::newRow("conversions") << QStringLiteral("%s %d %n %x %1");
    QTest::newRow("two in a row") << QStringLiteral("50%% done");
    QTest::newRow("percent then space") << QStringLiteral("% of packets");
}

void TestLogToModule::percentSignsPassUnchanged()
{
    QFETCH(QString, text);
    LogCapture capture;
    logToModule(QStringLiteral("PercentModule"), LogSystem::MajorMsg, text);
    const auto lines = capture.lines(QStringLiteral("PercentModule"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().text, text);
}

void TestLogToModule::threadsRegisterEachNameOnce()
{
    RegistrationCapture capture;
    const int threadCount = 8;
    const int nameCount = 40;
    std::vector<QThread *> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.push_back(QThread::create([=] {
            for (int n = 0; n < nameCount; ++n)
                logToModule(QStringLiteral("Racer%1").arg(n), LogSystem::MajorMsg, QStringLiteral("from %1").arg(t));
        }));
    }
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(30000));
        delete thread;
    }

    for (int n = 0; n < nameCount; ++n) {
        const QString module = QStringLiteral("Racer%1").arg(n);
        QCOMPARE(modulesNamed(module), 1);
        QCOMPARE(capture.registrationsOf(module), 1);
        QCOMPARE(capture.lines(module).size(), threadCount);
    }
}

void TestLogToModule::refusedModuleIsAskedOnce()
{
    LogSystem *system = LogSystem::getSysLogSystem();
    int id = 0;
    for (int n = 0; id >= 0; ++n)
        id = system->registerLoggedModule(QStringLiteral("Filler%1").arg(n));

    LogCapture capture;
    const QString module = QStringLiteral("OneTooMany");
    logToModule(module, LogSystem::Critical, QStringLiteral("dropped"));
    logToModule(module, LogSystem::Critical, QStringLiteral("dropped again"));

    // Each registration attempt on a full table logs one complaint.
    int complaints = 0;
    for (const LogCapture::Line &line : capture.lines()) {
        if (line.text.contains(QLatin1String("\"OneTooMany\"")))
            ++complaints;
    }
    QCOMPARE(complaints, 1);
    QVERIFY(capture.lines(module).isEmpty());
    QCOMPARE(modulesNamed(module), 0);
}

QTEST_GUILESS_MAIN(TestLogToModule)
#include "tst_logtomodule.moc"
