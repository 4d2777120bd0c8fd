#include "report/LogFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/time.h>

// The log folder: where it lies, the folder chain, and which old files the
// purge removes.
class TestLogFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void liesUnderDocuments();
    void makesMissingChain();
    void purge_data();
    void purge();
    void purgeLeavesSubfoldersAlone();

private:
    QTemporaryDir home;
};

namespace {

// Creates `path` with its last change at `time`.
bool createFile(const QString &path, const QDateTime &time)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("old log line\n");
    file.flush(); // closing must not touch the time again
    return file.setFileTime(time, QFileDevice::FileModificationTime);
}

bool setFolderTime(const QString &path, const QDateTime &time)
{
    const struct timeval times[2] = {{time_t(time.toSecsSinceEpoch()), 0}, {time_t(time.toSecsSinceEpoch()), 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

} // namespace

void TestLogFolder::initTestCase()
{
    // Keep the suite out of the real documents folder.
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
}

void TestLogFolder::liesUnderDocuments()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY2(documents.startsWith(home.path()), qPrintable(documents));
    QCOMPARE(LogFolder::documentsLogPath(), documents + QStringLiteral("/Tesk/Log/Common/"));

    const LogFolder folder(LogFolder::documentsLogPath());
    QCOMPARE(folder.logFilePattern(), documents + QStringLiteral("/Tesk/Log/Common/DorselDiagnosisTool-YYMMDD-999.log"));
}

void TestLogFolder::makesMissingChain()
{
    QTemporaryDir documents;
    const QString path = documents.filePath(QStringLiteral("Tesk/Log/Common/"));
    const LogFolder folder(path);
    QVERIFY(!QDir(documents.filePath(QStringLiteral("Tesk"))).exists());

    QVERIFY(folder.make());
    QVERIFY(QDir(path).exists());
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const char *made : {"Tesk", "Tesk/Log", "Tesk/Log/Common"})
        QCOMPARE(QFileInfo(documents.filePath(QLatin1String(made))).permissions(), ownerOnly);
    folder.purge(QDateTime::currentDateTime()); // an empty folder: nothing to do
    QVERIFY(QDir(path).isEmpty());

    // Already there, and open to others: the log folder is closed, the
    // folders above it, which were not made here, are left as they are.
    const QFileDevice::Permissions open = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(path, open));
    QVERIFY(QFile::setPermissions(documents.filePath(QStringLiteral("Tesk")), open));
    QVERIFY(folder.make());
    QCOMPARE(QFileInfo(documents.filePath(QStringLiteral("Tesk/Log/Common"))).permissions(), ownerOnly);
    QCOMPARE(QFileInfo(documents.filePath(QStringLiteral("Tesk"))).permissions(), open);
}

void TestLogFolder::purge_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("changed");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("deleted");

    const QDate today(2026, 3, 15);
    const QDateTime earlyToday(today, QTime(0, 0, 5));
    const QDateTime lateToday(today, QTime(23, 59, 55));
    const QString name = QStringLiteral("DorselDiagnosisTool-260101-001.log");
    auto at = [&](int daysAgo, const QTime &time) { return QDateTime(today.addDays(-daysAgo), time); };

    QTest::newRow("30 days, changed late, now early") << name << at(30, QTime(23, 59, 59)) << earlyToday << false;
    QTest::newRow("30 days, changed early, now late") << name << at(30, QTime(0, 0, 1)) << lateToday << false;
    QTest::newRow("31 days, changed late, now early") << name << at(31, QTime(23, 59, 59)) << earlyToday << true;
    QTest::newRow("31 days, changed early, now late") << name << at(31, QTime(0, 0, 1)) << lateToday << true;
    QTest::newRow("a year old") << name << at(365, QTime(12, 0)) << earlyToday << true;
    QTest::newRow("changed today") << name << at(0, QTime(0, 0, 1)) << earlyToday << false;

    const QDateTime old = at(40, QTime(12, 0));
    QTest::newRow("tag in the middle, other extension") << QStringLiteral("copy of DorselDiagnosisTool-x.txt") << old << earlyToday << true;
    QTest::newRow("tag at the end") << QStringLiteral("backupDorselDiagnosisTool-") << old << earlyToday << true;
    QTest::newRow("tag in other letter case") << QStringLiteral("dorseldiagnosistool-260101-001.log") << old << earlyToday << false;
    QTest::newRow("name without the dash") << QStringLiteral("DorselDiagnosisTool.log") << old << earlyToday << false;
    QTest::newRow("another program's log") << QStringLiteral("OtherTool-260101-001.log") << old << earlyToday << false;
    QTest::newRow("hidden file") << QStringLiteral(".DorselDiagnosisTool-260101-001.log") << old << earlyToday << false;
}

void TestLogFolder::purge()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, changed);
    QFETCH(QDateTime, now);
    QFETCH(bool, deleted);

    QTemporaryDir dir;
    const LogFolder folder(dir.path() + QLatin1Char('/'));
    const QString path = dir.filePath(name);
    QVERIFY(createFile(path, changed));
    const QString bystander = dir.filePath(QStringLiteral("DorselDiagnosisTool-260315-001.log"));
    QVERIFY(createFile(bystander, now));

    folder.purge(now);
    QCOMPARE(!QFile::exists(path), deleted);
    QVERIFY(QFile::exists(bystander));
}

void TestLogFolder::purgeLeavesSubfoldersAlone()
{
    QTemporaryDir dir;
    const LogFolder folder(dir.path() + QLatin1Char('/'));
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime old = now.addDays(-100);
    const QString sub = dir.filePath(QStringLiteral("DorselDiagnosisTool-archive"));
    QVERIFY(QDir().mkpath(sub));
    const QString inner = sub + QStringLiteral("/DorselDiagnosisTool-250101-001.log");
    QVERIFY(createFile(inner, old));
    QVERIFY(setFolderTime(sub, old));
    const QString outer = dir.filePath(QStringLiteral("DorselDiagnosisTool-250101-002.log"));
    QVERIFY(createFile(outer, old));

    folder.purge(now);
    QVERIFY(QDir(sub).exists());
    QVERIFY(QFile::exists(inner));
    QVERIFY(!QFile::exists(outer));
}

QTEST_GUILESS_MAIN(TestLogFolder)
#include "tst_logfolder.moc"
