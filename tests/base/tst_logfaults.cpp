// The file loggers when the disk fails them: a log folder that cannot be
// written, and a disk that fills up. Logging goes on without a crash, with
// bounded memory, and writes again once it can. The test makes its small
// file systems in a mount namespace of its own.
#include "harness/ProcessFootprint.h"

#include <AutoSerialFileLogger.h>
#include <LogSystem.h>

#include <QScopeGuard>

#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sched.h>
#include <sys/mount.h>

namespace {
const QByteArray filler(1000, 'f');

bool mountSmallDisk(const QString &path, const char *options)
{
    return ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options) == 0;
}

QByteArray contentOf(const QString &folder)
{
    QByteArray all;
    const QFileInfoList files = QDir(folder).entryInfoList(QStringList{QStringLiteral("App-*")}, QDir::Files);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

void silenceWarnings(QtMsgType, const QMessageLogContext &, const QString &) {}
}

class TestLogFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unwritableFolder();
    void fullDisk();

private:
    QTemporaryDir dir;
    QString disk;
    LogSystem system;
    int module = -1;
};

void TestLogFaults::init()
{
    QVERIFY(dir.isValid());
    disk = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    module = system.registerLoggedModule(QStringLiteral("Worker"));
    system.setLogLevel(LogSystem::MajorMsg);
}

void TestLogFaults::cleanup()
{
    system.stopLog();
    system.setLogger(nullptr);
    ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
}

void TestLogFaults::unwritableFolder()
{
    QVERIFY(mountSmallDisk(disk, "size=1m"));
    QVERIFY(::mount(nullptr, QFile::encodeName(disk).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    AutoSerialFileLogger logger(disk + QStringLiteral("/App-YYMMDD-999.log"));
    system.setLogger(&logger);
    // Detached before the logger goes, whatever the test's outcome.
    const auto detach = qScopeGuard([this] {
        system.stopLog();
        system.setLogger(nullptr);
    });
    const QtMessageHandler previous = qInstallMessageHandler(silenceWarnings);
    system.startLog();
    for (int i = 0; i < 10000; ++i)
        system.log(module, LogSystem::MajorMsg, QStringLiteral("lost %d"), i);
    system.stopLog();
    qInstallMessageHandler(previous);
    QVERIFY(QDir(disk).entryList(QDir::Files).isEmpty());

    // Writable again: the next start logs.
    QVERIFY(::mount(nullptr, QFile::encodeName(disk).constData(), nullptr, MS_REMOUNT, nullptr) == 0);
    system.startLog();
    system.log(module, LogSystem::MajorMsg, QStringLiteral("found"));
    system.stopLog();
    QVERIFY(contentOf(disk).contains("Worker : found"));
}

void TestLogFaults::fullDisk()
{
    const int lines = 200000; // about 20 MB of lines on a disk of 256 KiB
    QVERIFY(mountSmallDisk(disk, "size=256k"));
    QFile fillerFile(disk + QStringLiteral("/filler"));
    QVERIFY(fillerFile.open(QIODevice::WriteOnly));
    while (fillerFile.write(filler) == filler.size() && fillerFile.flush()) {
    }
    fillerFile.close();
    QVERIFY(fillerFile.remove());
    QVERIFY(fillerFile.open(QIODevice::WriteOnly));
    fillerFile.write(QByteArray(128 * 1024, 'f'));
    fillerFile.close();

    AutoSerialFileLogger logger(disk + QStringLiteral("/App-YYMMDD-999.log"));
    system.setLogger(&logger);
    // Detached before the logger goes, whatever the test's outcome.
    const auto detach = qScopeGuard([this] {
        system.stopLog();
        system.setLogger(nullptr);
    });
    system.startLog();
    const ProcessFootprint before = ProcessFootprint::now();
    for (int i = 0; i < lines; ++i)
        system.log(module, LogSystem::MajorMsg, QStringLiteral("line %d of a disk that fills up"), i);
    QTest::qWait(2 * FileBasedLogger::flushDelayMs);
    const ProcessFootprint full = ProcessFootprint::now();
    qInfo("before: %s; disk full: %s", qPrintable(before.toString()), qPrintable(full.toString()));
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer keeps freed memory in quarantine, so there the
    // figure says nothing about the logger.)
    QVERIFY2(full.residentKiB < before.residentKiB + 8 * 1024, qPrintable(full.toString()));
#endif
    QVERIFY(contentOf(disk).contains("Worker : line 0 of"));

    // Room again: lines reach the file again.
    QVERIFY(QFile::remove(disk + QStringLiteral("/filler")));
    system.log(module, LogSystem::MajorMsg, QStringLiteral("room again"));
    QTRY_VERIFY_WITH_TIMEOUT(contentOf(disk).contains("Worker : room again"), 4 * FileBasedLogger::flushDelayMs);
}

int main(int argc, char *argv[])
{
    // Made while the process still has one thread, so that every thread of
    // the test shares it.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // Only a run outside CI may skip; in CI a missing namespace fails.
        const char *ci = std::getenv("CI");
        std::fputs("tst_logfaults: a private mount namespace needs root\n", stderr);
        return ci && std::string_view(ci) == "true" ? 1 : 77;
    }
    QCoreApplication app(argc, argv);
    TestLogFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logfaults.moc"
