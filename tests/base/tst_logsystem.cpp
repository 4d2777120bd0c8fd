// The log system core: registration, the filter, printf expansion and a
// logger that logs from inside its own log(). Each test builds its own
// LogSystem, so the process-wide instance stays untouched.
#include "RecordingLogger.h"

#include <LogSystem.h>

#include <QtTest>

namespace {
const QString firstModule = QStringLiteral("Alpha");

// A started log system with a recording logger and one module besides
// "LogSystem" (id 1).
struct StartedSystem {
    LogSystem system;
    RecordingLogger logger;
    int module;

    explicit StartedSystem(LogSystem::LogLevel threshold = LogSystem::MajorMsg)
    {
        module = system.registerLoggedModule(firstModule);
        system.setLogger(&logger);
        system.setLogLevel(threshold);
        system.startLog();
    }
    bool delivers(int id, int level)
    {
        const int before = logger.all().size();
        system.log(id, LogSystem::LogLevel(level), QStringLiteral("probe"));
        return logger.all().size() == before + 1;
    }
};

void fillTable(LogSystem &system)
{
    for (int i = system.getRegisteredModules().size(); i < LogSystem::maxModules; ++i)
        QCOMPARE(system.registerLoggedModule(QStringLiteral("m%1").arg(i)), i);
}

// Logs again from inside log(): the nested message must be dropped, and
// calls back into the log system must not deadlock.
class ReenteringLogger : public RecordingLogger
{
protected:
    void onLog(int, LogSystem::LogLevel level, const QString &) override
    {
        attachedTo()->log(0, level, QStringLiteral("nested"));
        modulesSeen = attachedTo()->getRegisteredModules().size();
        attachedTo()->registerLoggedModule(QStringLiteral("FromInsideLog"));
    }

public:
    int modulesSeen = 0;
};
}

class TestLogSystem : public QObject
{
    Q_OBJECT

private slots:
    void registrationGivesStableIds();
    void registrationStopsAt256();
    void fullTableMessageIsLoggedLiterally();
    void filter_data();
    void filter();
    void maskCoversIds0To255();
    void outOfRangeSettingsAreIgnored();
    void disableAllDropsOwnMessages();
    void startAndStop();
    void loggerCannotChangeWhileStarted();
    void printfExpansion();
    void loggerLoggingFromInsideLogIsDropped();
};

void TestLogSystem::registrationGivesStableIds()
{
    LogSystem system;
    RecordingLogger logger;
    system.setLogger(&logger);
    QCOMPARE(system.registerLoggedModule(QStringLiteral("LogSystem")), 0);
    QCOMPARE(system.registerLoggedModule(firstModule), 1);
    QCOMPARE(system.registerLoggedModule(firstModule), 1);
    QCOMPARE(system.registerLoggedModule(firstModule.toLower()), 2);
    QCOMPARE(system.getRegisteredModules(),
             QStringList({QStringLiteral("LogSystem"), firstModule, firstModule.toLower()}));
    QCOMPARE(logger.registered, QStringList({QStringLiteral("Alpha=1"), QStringLiteral("alpha=2")}));
}

void TestLogSystem::registrationStopsAt256()
{
    LogSystem system;
    fillTable(system);
    QCOMPARE(system.registerLoggedModule(QStringLiteral("m255")), 255);
    QCOMPARE(system.registerLoggedModule(QStringLiteral("one too many")), -1);
    QCOMPARE(system.registerLoggedModule(QStringLiteral("one too many")), -1);
    QCOMPARE(system.getRegisteredModules().size(), 256);
    QCOMPARE(system.registerLoggedModule(QStringLiteral("LogSystem")), 0);
}

void TestLogSystem::fullTableMessageIsLoggedLiterally()
{
    StartedSystem s(LogSystem::Error);
    fillTable(s.system);
    QCOMPARE(s.system.registerLoggedModule(QStringLiteral("%d%s%n")), -1);
    QCOMPARE(s.logger.all().size(), 1);
    const RecordingLogger::Message message = s.logger.all().first();
    QCOMPARE(message.module, 0);
    QCOMPARE(message.level, int(LogSystem::Error));
    QCOMPARE(message.text,
             QStringLiteral("Too many modules in the log system, \"%d%s%n\" cannot be registered successfully!"));

    // Subject to the filter like any other message.
    s.system.setLogLevel(LogSystem::Critical);
    QCOMPARE(s.system.registerLoggedModule(QStringLiteral("another")), -1);
    QCOMPARE(s.logger.all().size(), 1);
}

void TestLogSystem::filter_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("disabled");
    QTest::addColumn<bool>("delivered");

    const int none = -1;
    QTest::newRow("level below threshold") << 4 << 1 << 0 << none << true;
    QTest::newRow("level at threshold") << 4 << 1 << 4 << none << true;
    QTest::newRow("level above threshold") << 4 << 1 << 5 << none << false;
    QTest::newRow("detail at threshold 7") << 7 << 1 << 7 << none << true;
    QTest::newRow("level 8") << 7 << 1 << 8 << none << false;
    QTest::newRow("negative level") << 7 << 1 << -1 << none << false;
    QTest::newRow("threshold 0 passes fatal") << 0 << 1 << 0 << none << true;
    QTest::newRow("threshold 0 drops critical") << 0 << 1 << 1 << none << false;
    QTest::newRow("own module") << 4 << 0 << 2 << none << true;
    QTest::newRow("unregistered id") << 7 << 2 << 0 << none << false;
    QTest::newRow("id 255 unregistered") << 7 << 255 << 0 << none << false;
    QTest::newRow("negative id") << 7 << -1 << 0 << none << false;
    QTest::newRow("disabled module") << 7 << 1 << 0 << 1 << false;
    QTest::newRow("other module disabled") << 7 << 1 << 0 << 0 << true;
}

void TestLogSystem::filter()
{
    QFETCH(int, threshold);
    QFETCH(int, module);
    QFETCH(int, level);
    QFETCH(int, disabled);
    QFETCH(bool, delivered);

    StartedSystem s{LogSystem::LogLevel(threshold)};
    s.system.disableModuleLog(disabled);
    QCOMPARE(s.delivers(module, level), delivered);
}

void TestLogSystem::maskCoversIds0To255()
{
    StartedSystem s(LogSystem::DetailMsg);
    fillTable(s.system);
    for (int id : {31, 32, 254, 255})
        QVERIFY2(s.delivers(id, 0), qPrintable(QString::number(id)));

    s.system.disableModuleLog(255);
    s.system.disableModuleLog(32);
    QVERIFY(!s.delivers(255, 0));
    QVERIFY(!s.delivers(32, 0));
    QVERIFY(s.delivers(254, 0));
    QVERIFY(s.delivers(31, 0));
    QVERIFY(s.delivers(33, 0));

    s.system.enableModuleLog(255);
    QVERIFY(s.delivers(255, 0));
    QVERIFY(!s.delivers(32, 0));
}

void TestLogSystem::outOfRangeSettingsAreIgnored()
{
    StartedSystem s(LogSystem::MajorMsg);
    fillTable(s.system);
    s.system.disableAllLog();
    for (int id : {256, -1, 1000})
        s.system.enableModuleLog(id);
    for (int id = 0; id < LogSystem::maxModules; ++id)
        QVERIFY(!s.delivers(id, 0));

    s.system.enableAllLog();
    for (int id : {256, -1})
        s.system.disableModuleLog(id);
    for (int id = 0; id < LogSystem::maxModules; ++id)
        QVERIFY(s.delivers(id, 0));

    s.system.setLogLevel(LogSystem::LogLevel(8));
    s.system.setLogLevel(LogSystem::LogLevel(-1));
    QVERIFY(s.delivers(1, 4));
    QVERIFY(!s.delivers(1, 5));
}

void TestLogSystem::disableAllDropsOwnMessages()
{
    StartedSystem s(LogSystem::DetailMsg);
    fillTable(s.system);
    s.system.disableAllLog();
    QCOMPARE(s.system.registerLoggedModule(QStringLiteral("overflow")), -1);
    QVERIFY(!s.delivers(0, 0));
    QVERIFY(s.logger.all().isEmpty());
}

void TestLogSystem::startAndStop()
{
    LogSystem system;
    const int module = system.registerLoggedModule(firstModule);
    system.setLogLevel(LogSystem::DetailMsg);

    system.startLog(); // no logger: stays stopped
    RecordingLogger logger;
    system.setLogger(&logger);
    QCOMPARE(logger.attachedTo(), &system);
    system.log(module, LogSystem::Fatal, QStringLiteral("before start"));
    QCOMPARE(logger.starts, 0);

    system.startLog();
    system.startLog();
    QCOMPARE(logger.starts, 1);
    system.log(module, LogSystem::Fatal, QStringLiteral("while started"));
    system.stopLog();
    system.stopLog();
    system.log(module, LogSystem::Fatal, QStringLiteral("after stop"));

    QCOMPARE(logger.texts(), QStringList{QStringLiteral("while started")});
    QCOMPARE(logger.whileStopped, 0);
}

void TestLogSystem::loggerCannotChangeWhileStarted()
{
    StartedSystem s;
    RecordingLogger other;
    s.system.setLogger(&other);
    QVERIFY(s.delivers(s.module, 0));
    QVERIFY(other.all().isEmpty());
    QCOMPARE(other.attachedTo(), nullptr);

    s.system.stopLog();
    s.system.setLogger(nullptr);
    s.system.startLog(); // nothing to start
    s.system.log(s.module, LogSystem::Fatal, QStringLiteral("nowhere"));
    s.system.setLogger(&other);
    s.system.startLog();
    s.system.log(s.module, LogSystem::Fatal, QStringLiteral("to other"));
    QCOMPARE(other.texts(), QStringList{QStringLiteral("to other")});
}

void TestLogSystem::printfExpansion()
{
    StartedSystem s;
    s.system.log(s.module, LogSystem::Fatal, QStringLiteral("100%%"));
    s.system.log(s.module, LogSystem::Fatal, QStringLiteral("port %d"), 9527);
    s.system.log(s.module, LogSystem::Fatal, QStringLiteral("a=%d b=%x c=%s d=%.2f"), -7, 255u, "text", 1.5);
    // A literal 0 first must not be taken for a va_list.
    s.system.log(s.module, LogSystem::Fatal, QStringLiteral("zero %d %c %.1f"), 0, 'z', 2.5f);
    s.system.log(s.module, LogSystem::Fatal, QStringLiteral("caf\u00e9 %s"), "\u4e2d");
    QCOMPARE(s.logger.texts(), QStringList({QStringLiteral("100%"), QStringLiteral("port 9527"),
                                            QStringLiteral("a=-7 b=ff c=text d=1.50"),
                                            QStringLiteral("zero 0 z 2.5"), QStringLiteral("caf\u00e9 \u4e2d")}));
}

void TestLogSystem::loggerLoggingFromInsideLogIsDropped()
{
    LogSystem system;
    ReenteringLogger logger;
    system.setLogger(&logger);
    system.setLogLevel(LogSystem::DetailMsg);
    system.startLog();
    system.log(0, LogSystem::MajorMsg, QStringLiteral("outer"));
    system.log(0, LogSystem::MajorMsg, QStringLiteral("second"));

    QCOMPARE(logger.texts(), QStringList({QStringLiteral("outer"), QStringLiteral("second")}));
    QCOMPARE(logger.modulesSeen, 2);
    QCOMPARE(system.getRegisteredModules().last(), QStringLiteral("FromInsideLog"));
    QCOMPARE(logger.overlaps.loadRelaxed(), 0);
}

QTEST_GUILESS_MAIN(TestLogSystem)
#include "tst_logsystem.moc"
