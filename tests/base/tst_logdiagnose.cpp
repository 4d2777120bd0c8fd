// Diagnose control over the process-wide log system: exclusive control,
// save and restore of threshold, mask and logger, and its four messages.
#include "RecordingLogger.h"

#include <LogDiagnoseEntity.h>
#include <LogSystem.h>

#include <QtTest>

namespace {
const QString granted = QStringLiteral("Global log system diagnose control is granted!");
const QString released = QStringLiteral("Global log system diagnose control is released!");
const QString redirected = QStringLiteral("System Logger is redirected!");
const QString restored = QStringLiteral("System Logger is restored!");
const unsigned int allOnes = 0xffffffffu;

LogSystem *sys() { return LogSystem::getSysLogSystem(); }

struct Mask {
    unsigned int words[LogSystem::maskWords];
    bool operator==(const Mask &other) const { return std::equal(words, words + 8, other.words); }
};

Mask currentMask()
{
    Mask mask;
    LogDiagnoseEntity().getLogModuleMask(mask.words);
    return mask;
}

Mask fullMask()
{
    Mask mask;
    std::fill(mask.words, mask.words + 8, allOnes);
    return mask;
}
}

class TestLogDiagnose : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void freshMaskIsAllOnes();
    void maskWordsAndBits();
    void controlIsExclusive();
    void requestTwiceSavesOnce();
    void releaseRestoresEverything();
    void restoreLoggerKeepsLevelAndMask();
    void destroyingHolderReleases();
    void messagesFollowThreshold_data();
    void messagesFollowThreshold();

private:
    RecordingLogger *installed = nullptr;
};

void TestLogDiagnose::init()
{
    installed = new RecordingLogger;
    sys()->stopLog();
    sys()->setLogger(installed);
    sys()->enableAllLog();
    sys()->setLogLevel(LogSystem::MajorMsg);
    sys()->startLog();
}

void TestLogDiagnose::cleanup()
{
    sys()->stopLog();
    sys()->setLogger(nullptr);
    delete installed;
    installed = nullptr;
}

void TestLogDiagnose::freshMaskIsAllOnes()
{
    // Runs first: nothing has changed the process-wide mask yet.
    QVERIFY(currentMask() == fullMask());
    QVERIFY(LogDiagnoseEntity().getRegisteredModules().startsWith(QStringLiteral("LogSystem")));
}

void TestLogDiagnose::maskWordsAndBits()
{
    LogDiagnoseEntity entity;
    QCOMPARE(entity.requestLogControl(), 0);
    QCOMPARE(entity.disableModuleLog(255), 0);
    QCOMPARE(entity.disableModuleLog(33), 0);
    QCOMPARE(entity.disableModuleLog(256), 0);
    QCOMPARE(entity.disableModuleLog(-1), 0);
    Mask expected = fullMask();
    expected.words[7] = 0x7fffffffu;
    expected.words[1] = ~2u;
    QVERIFY(currentMask() == expected);

    QCOMPARE(entity.enableModuleLog(255), 0);
    expected.words[7] = allOnes;
    QVERIFY(currentMask() == expected);

    Mask pattern;
    for (int i = 0; i < 8; ++i)
        pattern.words[i] = 0x01010101u << i;
    QCOMPARE(entity.setLogModuleMask(pattern.words), 0);
    QVERIFY(currentMask() == pattern);
    entity.releaseLogControl();
    QVERIFY(currentMask() == fullMask());
}

void TestLogDiagnose::controlIsExclusive()
{
    LogDiagnoseEntity a;
    LogDiagnoseEntity b;
    RecordingLogger other;
    const Mask full = fullMask();

    // Without control nothing changes, even before anyone holds it.
    QCOMPARE(b.setLogLevel(LogSystem::DetailMsg), -1);
    QCOMPARE(a.requestLogControl(), 0);
    QCOMPARE(b.requestLogControl(), -1);
    QCOMPARE(b.setLogLevel(LogSystem::DetailMsg), -1);
    QCOMPARE(b.disableModuleLog(0), -1);
    QCOMPARE(b.enableModuleLog(0), -1);
    QCOMPARE(b.setLogModuleMask(full.words), -1);
    QCOMPARE(b.redirectLogger(&other), -1);
    QCOMPARE(b.restoreLogger(), -1);
    b.releaseLogControl(); // not the holder: no effect
    QCOMPARE(b.requestLogControl(), -1);

    QCOMPARE(b.getLogLevel(), int(LogSystem::MajorMsg));
    QVERIFY(currentMask() == fullMask());
    sys()->log(0, LogSystem::Fatal, QStringLiteral("still here"));
    QCOMPARE(installed->texts(), QStringList({granted, QStringLiteral("still here")}));
    QVERIFY(other.all().isEmpty());

    a.releaseLogControl();
    QCOMPARE(b.requestLogControl(), 0);
    QCOMPARE(a.setLogLevel(LogSystem::DetailMsg), -1);
}

void TestLogDiagnose::requestTwiceSavesOnce()
{
    LogDiagnoseEntity a;
    QCOMPARE(a.requestLogControl(), 0);
    QCOMPARE(a.setLogLevel(LogSystem::DetailMsg), 0);
    QCOMPARE(a.requestLogControl(), 0); // must not save threshold 7
    a.releaseLogControl();
    QCOMPARE(a.getLogLevel(), int(LogSystem::MajorMsg));
    QCOMPARE(installed->texts(), QStringList({granted, released}));
}

void TestLogDiagnose::releaseRestoresEverything()
{
    RecordingLogger diagnosis;
    diagnosis.requireRunning = false;
    LogDiagnoseEntity a;
    QCOMPARE(a.requestLogControl(), 0);
    QCOMPARE(a.setLogLevel(LogSystem::DetailMsg), 0);
    QCOMPARE(a.setLogLevel(LogSystem::LogLevel(9)), 0); // out of range: unchanged, still 0
    QCOMPARE(a.getLogLevel(), int(LogSystem::DetailMsg));
    QCOMPARE(a.disableModuleLog(5), 0);
    QCOMPARE(a.redirectLogger(&diagnosis), 0);
    sys()->log(0, LogSystem::DetailMsg, QStringLiteral("diagnosed"));
    sys()->setLogLevel(LogSystem::Error); // others may still change it meanwhile
    a.releaseLogControl();

    QCOMPARE(a.getLogLevel(), int(LogSystem::MajorMsg));
    QVERIFY(currentMask() == fullMask());
    sys()->log(0, LogSystem::MajorMsg, QStringLiteral("back"));
    QCOMPARE(installed->texts(), QStringList({granted, redirected, released, QStringLiteral("back")}));
    QCOMPARE(diagnosis.texts(), QStringList{QStringLiteral("diagnosed")});
    QCOMPARE(diagnosis.attachedTo(), nullptr); // redirecting does not attach
    QCOMPARE(diagnosis.starts, 0);
}

void TestLogDiagnose::restoreLoggerKeepsLevelAndMask()
{
    RecordingLogger diagnosis;
    diagnosis.requireRunning = false;
    LogDiagnoseEntity a;
    QCOMPARE(a.requestLogControl(), 0);
    QCOMPARE(a.setLogLevel(LogSystem::DetailMsg), 0);
    QCOMPARE(a.disableModuleLog(0), 0);
    QCOMPARE(a.enableModuleLog(0), 0);
    QCOMPARE(a.disableModuleLog(7), 0);
    QCOMPARE(a.redirectLogger(&diagnosis), 0);
    QCOMPARE(a.restoreLogger(), 0);
    sys()->log(0, LogSystem::DetailMsg, QStringLiteral("detail"));

    QCOMPARE(a.getLogLevel(), int(LogSystem::DetailMsg));
    Mask expected = fullMask();
    expected.words[0] = ~(1u << 7);
    QVERIFY(currentMask() == expected);
    QCOMPARE(installed->texts(), QStringList({granted, redirected, restored, QStringLiteral("detail")}));
    QVERIFY(diagnosis.all().isEmpty());
}

void TestLogDiagnose::destroyingHolderReleases()
{
    RecordingLogger diagnosis;
    {
        LogDiagnoseEntity a;
        QCOMPARE(a.requestLogControl(), 0);
        QCOMPARE(a.setLogLevel(LogSystem::Fatal), 0);
        QCOMPARE(a.redirectLogger(&diagnosis), 0);
    }
    QCOMPARE(LogDiagnoseEntity().getLogLevel(), int(LogSystem::MajorMsg));
    // The redirect message fell under A's threshold 0.
    QCOMPARE(installed->texts(), QStringList({granted, released}));
    LogDiagnoseEntity b;
    QCOMPARE(b.requestLogControl(), 0);
}

void TestLogDiagnose::messagesFollowThreshold_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("written");
    QTest::newRow("default 3") << 3 << false;
    QTest::newRow("4") << 4 << true;
    QTest::newRow("7") << 7 << true;
}

void TestLogDiagnose::messagesFollowThreshold()
{
    QFETCH(int, threshold);
    QFETCH(bool, written);
    sys()->setLogLevel(LogSystem::LogLevel(threshold));
    LogDiagnoseEntity a;
    RecordingLogger diagnosis;
    QCOMPARE(a.requestLogControl(), 0);
    QCOMPARE(a.redirectLogger(&diagnosis), 0);
    QCOMPARE(a.restoreLogger(), 0);
    a.releaseLogControl();
    const QStringList all{granted, redirected, restored, released};
    QCOMPARE(installed->texts(), written ? all : QStringList());
    sys()->setLogLevel(LogSystem::MajorMsg);
}

QTEST_GUILESS_MAIN(TestLogDiagnose)
#include "tst_logdiagnose.moc"
