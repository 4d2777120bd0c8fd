// Free space and the named inter-process lock. Lock tests between processes
// run this executable a second time as the other process ("--hold-lock").
#include <TeskInterProcessLock.h>
#include <TeskSystem.h>

#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
const char holdLockArgument[] = "--hold-lock";
const QByteArray lockedReply("locked\n");
const QByteArray refusedReply("refused\n");

// The other process: takes the lock, says whether it got it, and keeps it
// until its standard input closes or it is killed.
int holdLock(const char *name)
{
    TeskInterProcessLock lock(QString::fromUtf8(name));
    const bool locked = lock.lock();
    std::fputs(locked ? lockedReply.constData() : refusedReply.constData(), stdout);
    std::fflush(stdout);
    char buffer[16];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return locked ? 0 : 1;
}

// Runs holdLock() in a child process and waits for its reply.
class LockHolder
{
public:
    explicit LockHolder(const QString &name,
                        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(holdLockArgument), name});
        if (process.waitForStarted() && process.waitForReadyRead())
            reply = process.readLine();
    }
    ~LockHolder()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished();
    }
    bool locked() const { return reply == lockedReply; }
    bool refused() const { return reply == refusedReply; }
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
    }

private:
    QProcess process;
    QByteArray reply;
};
}

class TestSystemHelpers : public QObject
{
    Q_OBJECT

private slots:
    void freeSpaceOfFolder();
    void freeSpaceOfNoFolder_data();
    void freeSpaceOfNoFolder();
    void lockExcludesWithinProcess();
    void oddNamesStayInsideLockFolder_data();
    void oddNamesStayInsideLockFolder();
    void lockExcludesOtherProcess();
    void killedHolderReleases();
    void lockFolderIgnoresEnvironment_data();
    void lockFolderIgnoresEnvironment();
};

void TestSystemHelpers::freeSpaceOfFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const qint64 reported = TeskSystem::freeSpace(dir.path());
    const qint64 available = QStorageInfo(dir.path()).bytesAvailable();
    QVERIFY2(reported > 0, qPrintable(QString::number(reported)));
    // Other processes write meanwhile; reads of one file system agree within
    // 64 MiB.
    const qint64 margin = 64 * 1024 * 1024;
    QVERIFY2(qAbs(reported - available) < margin,
             qPrintable(QStringLiteral("%1 vs %2").arg(reported).arg(available)));
    const qint64 withSlash = TeskSystem::freeSpace(dir.path() + QStringLiteral("/"));
    QVERIFY2(qAbs(withSlash - reported) < margin,
             qPrintable(QStringLiteral("%1 vs %2").arg(withSlash).arg(reported)));
}

void TestSystemHelpers::freeSpaceOfNoFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("file") << QCoreApplication::applicationFilePath();
    QTest::newRow("missing") << QStringLiteral("/nonexistent-tesk-folder/below");
    QTest::newRow("empty") << QString();
}

void TestSystemHelpers::freeSpaceOfNoFolder()
{
    QFETCH(QString, path);
    QCOMPARE(TeskSystem::freeSpace(path), qint64(-1));
}

void TestSystemHelpers::lockExcludesWithinProcess()
{
    const QString name = QStringLiteral("Within%1").arg(QCoreApplication::applicationPid());
    TeskInterProcessLock first(name);
    TeskInterProcessLock second(name);
    TeskInterProcessLock other(name + QStringLiteral("Other"));
    QVERIFY(first.lock());
    QVERIFY(first.lock()); // already held: stays held
    QVERIFY(!second.lock());
    QVERIFY(other.lock());
    first.unlock();
    first.unlock();
    QVERIFY(second.lock());
    QVERIFY(!first.lock());
    {
        TeskInterProcessLock scoped(name + QStringLiteral("Scoped"));
        QVERIFY(scoped.lock());
        QVERIFY(!TeskInterProcessLock(name + QStringLiteral("Scoped")).lock());
    }
    QVERIFY(TeskInterProcessLock(name + QStringLiteral("Scoped")).lock());
}

void TestSystemHelpers::oddNamesStayInsideLockFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("slashes") << QStringLiteral("/../../../tmp/tesk-escape");
    QTest::newRow("dots") << QStringLiteral("..");
    QTest::newRow("control and wide") << QStringLiteral("\n\t\u00e9\u4e2d\U0001F512");
    QTest::newRow("long") << QString(4000, QLatin1Char('L'));
}

void TestSystemHelpers::oddNamesStayInsideLockFolder()
{
    QFETCH(QString, name);
    const QString unique = name + QString::number(QCoreApplication::applicationPid());
    TeskInterProcessLock lock(unique);
    TeskInterProcessLock rival(unique);
    QVERIFY(lock.lock());
    QVERIFY(!rival.lock());
    lock.unlock();
    QVERIFY(rival.lock());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/tesk-escape%1").arg(QCoreApplication::applicationPid())));
}

void TestSystemHelpers::lockExcludesOtherProcess()
{
    const QString name = QStringLiteral("Between%1").arg(QCoreApplication::applicationPid());
    TeskInterProcessLock here(name);
    QVERIFY(here.lock());
    {
        LockHolder other(name);
        QVERIFY(other.refused());
    }
    here.unlock();
    LockHolder other(name);
    QVERIFY(other.locked());
    QVERIFY(!here.lock());
}

void TestSystemHelpers::killedHolderReleases()
{
    const QString name = QStringLiteral("Killed%1").arg(QCoreApplication::applicationPid());
    LockHolder holder(name);
    QVERIFY(holder.locked());
    TeskInterProcessLock here(name);
    QVERIFY(!here.lock());
    holder.kill();
    QVERIFY(here.lock());
}

void TestSystemHelpers::lockFolderIgnoresEnvironment_data()
{
    QTest::addColumn<bool>("childHasRuntimeDir");
    QTest::newRow("child without XDG_RUNTIME_DIR") << false;
    QTest::newRow("child with another XDG_RUNTIME_DIR") << true;
}

// A service or a cron job runs without the session's XDG_RUNTIME_DIR, or
// with another one: a lock must still exclude it.
void TestSystemHelpers::lockFolderIgnoresEnvironment()
{
    QFETCH(bool, childHasRuntimeDir);
    QTemporaryDir ours;
    QTemporaryDir theirs;
    QVERIFY(ours.isValid() && theirs.isValid());
    for (const QTemporaryDir *dir : {&ours, &theirs})
        QVERIFY(QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const bool hadSaved = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(ours.path()));
    const QString name = QStringLiteral("Environment%1").arg(QCoreApplication::applicationPid());
    TeskInterProcessLock here(name);
    const bool locked = here.lock();
    if (hadSaved)
        qputenv("XDG_RUNTIME_DIR", saved);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(locked);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (childHasRuntimeDir)
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), theirs.path());
    LockHolder other(name, environment);
    QVERIFY(other.refused());
}

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], holdLockArgument) == 0)
        return holdLock(argv[2]);
    QCoreApplication app(argc, argv);
    TestSystemHelpers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_systemhelpers.moc"
