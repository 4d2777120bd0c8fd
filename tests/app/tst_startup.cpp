#include "gui/DorselDiagnosisTool.h"
#include "common/LogToModule.h"
#include "app/RunProgram.h"
#include "check/TerminationSignals.h"

#include <LogSystem.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// The whole program run: log folder and file, window, and the end by a
// termination signal, which must leave a complete log file behind. Runs in a
// private network namespace with its own home folder.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endsOnSignal_data();
    void endsOnSignal();
    void ignoredSignalStaysIgnored_data();
    void ignoredSignalStaysIgnored();
    void purgesOldLogsAtStart();

private:
    QString logFolder() const;
    QStringList logFiles() const;

    QTemporaryDir home;
};

namespace {

const QString probeModule = QStringLiteral("StartupProbe");

// What the program looked like while it ran.
struct Observed {
    bool windowShown = false;
    QString title;
    bool windowDestroyed = false;
};

// Once the event loop runs: notes the window, logs a few lines, and sends
// `signalNumber` to the process.
void probeRunningProgram(Observed *observed, int signalNumber)
{
    QTimer::singleShot(300, [=] {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *widget : windows) {
            if (!qobject_cast<DorselDiagnosisTool *>(widget))
                continue;
            observed->windowShown = widget->isVisible();
            observed->title = widget->windowTitle();
            QObject::connect(widget, &QObject::destroyed, [=] {
                observed->windowDestroyed = true;
                logToModule(probeModule, LogSystem::Critical, QStringLiteral("window torn down"));
            });
        }
        logToModule(probeModule, LogSystem::MajorMsg, QStringLiteral("running 100% %s"));
        logToModule(probeModule, LogSystem::MinorMsg, QStringLiteral("minor detail"));
        ::kill(::getpid(), signalNumber);
    });
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool createFile(const QString &path, const QDateTime &time)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("line\n");
    file.flush();
    return file.setFileTime(time, QFileDevice::FileModificationTime);
}

} // namespace

void TestStartup::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).startsWith(home.path()));
}

QString TestStartup::logFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Tesk/Log/Common/");
}

QStringList TestStartup::logFiles() const
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    return QDir(logFolder()).entryList({QStringLiteral("DorselDiagnosisTool-%1-???.log").arg(today)}, QDir::Files,
                                       QDir::Name);
}

void TestStartup::endsOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestStartup::endsOnSignal()
{
    QFETCH(int, signalNumber);
    // No "Tesk" folder yet: start-up makes the whole chain.
    QVERIFY(QDir(home.filePath(QStringLiteral("Documents"))).removeRecursively());

    struct sigaction before = {};
    ::sigaction(signalNumber, nullptr, &before);

    Observed observed;
    probeRunningProgram(&observed, signalNumber);
    const int exitCode = runProgram(*qApp);

    QCOMPARE(exitCode, 0);
    QVERIFY(observed.windowShown);
    QCOMPARE(observed.title, QStringLiteral("WiFi Test Tool"));
    QVERIFY(observed.windowDestroyed);
    QCOMPARE(qApp->applicationVersion(), QStringLiteral("1.0.0.4"));
    const auto iconSizes = qApp->windowIcon().availableSizes();
    for (int size : {16, 32, 48, 256})
        QVERIFY2(iconSizes.contains(QSize(size, size)), qPrintable(QString::number(size)));

    // One complete file: the buffered lines reached the disk at the end, at
    // threshold 4, and logging had stopped before the window went.
    const QStringList files = logFiles();
    QCOMPARE(files.size(), 1);
    const QString path = logFolder() + files.first();
    const QByteArray log = contents(path);
    QVERIFY2(log.contains("StartupProbe : running 100% %s\n"), log.constData());
    QVERIFY(!log.contains("minor detail"));
    QVERIFY(!log.contains("window torn down"));

    // Nothing reaches the file any more, and the signal is handled as before.
    logToModule(probeModule, LogSystem::Critical, QStringLiteral("after the end"));
    QCOMPARE(contents(path), log);
    struct sigaction after = {};
    ::sigaction(signalNumber, nullptr, &after);
    QVERIFY(after.sa_handler == before.sa_handler);
}

void TestStartup::ignoredSignalStaysIgnored_data()
{
    endsOnSignal_data();
}

// A signal the program was started with ignored (nohup, a background job of
// a script) must not end it.
void TestStartup::ignoredSignalStaysIgnored()
{
    QFETCH(int, signalNumber);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    QCOMPARE(::sigaction(signalNumber, &ignore, &before), 0);
    const auto restore = qScopeGuard([&] { ::sigaction(signalNumber, &before, nullptr); });

    int received = 0;
    {
        TerminationSignals endRequests;
        connect(&endRequests, &TerminationSignals::received, [&received] { ++received; });
        ::kill(::getpid(), signalNumber);
        QTest::qWait(300);

        struct sigaction during = {};
        ::sigaction(signalNumber, nullptr, &during);
        QVERIFY(during.sa_handler == SIG_IGN);
    }
    QCOMPARE(received, 0);
}

void TestStartup::purgesOldLogsAtStart()
{
    QVERIFY(QDir().mkpath(logFolder()));
    const QDateTime now = QDateTime::currentDateTime();
    const QString old = logFolder() + QStringLiteral("DorselDiagnosisTool-200101-001.log");
    const QString recent = logFolder() + QStringLiteral("DorselDiagnosisTool-200102-001.log");
    const QString foreign = logFolder() + QStringLiteral("Other-200101-001.log");
    QVERIFY(createFile(old, now.addDays(-31)));
    QVERIFY(createFile(recent, now.addDays(-30)));
    QVERIFY(createFile(foreign, now.addDays(-100)));

    Observed observed;
    probeRunningProgram(&observed, SIGTERM);
    QCOMPARE(runProgram(*qApp), 0);

    QVERIFY(!QFile::exists(old));
    QVERIFY(QFile::exists(recent));
    QVERIFY(QFile::exists(foreign));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
