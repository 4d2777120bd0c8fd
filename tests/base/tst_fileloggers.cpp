// The file loggers: file names, header and line bytes, appending and
// truncating, and failure to open.
#include <AutoSerialFileLogger.h>
#include <LogSystem.h>
#include <QDebugLogger.h>
#include <SimpleFileLogger.h>

#include <QtTest>

namespace {
const QDate march5(2012, 3, 5);
const QRegularExpression headerLine(QStringLiteral(
    "^------------------- Log file started at \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d -------------------$"));

// An AutoSerialFileLogger whose "today" the test sets.
class DatedLogger : public AutoSerialFileLogger
{
public:
    explicit DatedLogger(const QString &pattern, QDate today = march5)
        : AutoSerialFileLogger(pattern), today(today)
    {
    }
    QDate today;

protected:
    QDate currentDate() const override { return today; }
};

QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> linesOf(const QString &name)
{
    QList<QByteArray> lines = readAll(name).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Collects the warnings Qt's message output receives.
QStringList *warnings = nullptr;
void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (warnings && type == QtWarningMsg)
        warnings->append(text);
}

struct WarningRecorder {
    QStringList seen;
    QtMessageHandler previous;
    WarningRecorder()
    {
        warnings = &seen;
        previous = qInstallMessageHandler(recordWarning);
    }
    ~WarningRecorder()
    {
        qInstallMessageHandler(previous);
        warnings = nullptr;
    }
};

QString openFailureWarning(const QString &name)
{
    return QStringLiteral("Unable to open log file \" \"%1\" \"! ").arg(name);
}
}

class TestFileLoggers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void serialNames_data();
    void serialNames();
    void existingNamesAreSkipped();
    void serialRestartsAfterMidnight();
    void plainPatternIsAppended();
    void eachStartOpensNextSerialFile();
    void headerAndLineBytes();
    void simpleLoggerAppendsOrTruncates();
    void openFailure_data();
    void openFailure();
    void failedStartIsRetriedWithNextSerial();
    void destroyingOpenLoggerClosesFile();
    void qdebugLoggerUsesLineFormat();
    void linesReachFileWhileOpen_data();
    void linesReachFileWhileOpen();
    void nameTakenMeanwhileMovesToNextSerial();

private:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

void TestFileLoggers::init()
{
    QVERIFY(dir.isValid());
    const QStringList leftovers = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    for (const QString &entry : leftovers)
        QVERIFY(QFileInfo(path(entry)).isDir() ? QDir(path(entry)).removeRecursively()
                                                 : QFile::remove(path(entry)));
}

void TestFileLoggers::serialNames_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("short date") << "DorselDiagnosisTool-YYMMDD-999.log"
                                << QStringList{"DorselDiagnosisTool-120305-001.log",
                                               "DorselDiagnosisTool-120305-002.log"};
    QTest::newRow("long date") << "app-YYYYMMDD-99.log" << QStringList{"app-20120305-01.log", "app-20120305-02.log"};
    QTest::newRow("lower case letters") << "app-yyyymmdd-999.log" << QStringList{"app-20120305-001.log"};
    QTest::newRow("mixed case short") << "appyYmMdD-9.txt" << QStringList{"app120305-1.txt"};
    QTest::newRow("one digit") << "x-YYMMDD-9.log"
                               << QStringList{"x-120305-1.log", "x-120305-2.log", "x-120305-3.log",
                                              "x-120305-4.log", "x-120305-5.log", "x-120305-6.log",
                                              "x-120305-7.log", "x-120305-8.log", "x-120305-9.log",
                                              "x-120305-10.log"};
    QTest::newRow("five digits") << "x-YYMMDD-99999.log" << QStringList{"x-120305-00001.log"};
    QTest::newRow("digits after the 9s") << "log-YYMMDD-9991.txt"
                                         << QStringList{"log-120305-0011.txt", "log-120305-0021.txt"};
    QTest::newRow("no suffix") << "run-YYMMDD-999" << QStringList{"run-120305-001"};
    QTest::newRow("date field alone") << "YYMMDD-999.log" << QStringList{"120305-001.log"};
    QTest::newRow("no dash") << "app.log" << QStringList{"app.log", "app.log"};
    QTest::newRow("dash too early") << "abcde-9.log" << QStringList{"abcde-9.log"};
    QTest::newRow("no 9 after last dash") << "my-app-YYMMDD.log" << QStringList{"my-app-YYMMDD.log"};
    QTest::newRow("no date letters") << "app-20120305-999.log" << QStringList{"app-20120305-999.log"};
    QTest::newRow("date not next to dash") << "YYMMDDx-999.log" << QStringList{"YYMMDDx-999.log"};
}

void TestFileLoggers::serialNames()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, names);

    DatedLogger logger(path(pattern));
    for (const QString &name : names)
        QCOMPARE(logger.getFileName(), path(name));
}

void TestFileLoggers::existingNamesAreSkipped()
{
    for (const char *name : {"App-120305-001.log", "App-120305-002.log", "App-120305-005.log",
                             "App-120304-003.log"})
        QVERIFY(QFile(path(QString::fromLatin1(name))).open(QIODevice::WriteOnly));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("App-120305-003.log")));

    DatedLogger logger(path(QStringLiteral("App-YYMMDD-999.log")));
    QCOMPARE(logger.getFileName(), path(QStringLiteral("App-120305-004.log")));
    QCOMPARE(logger.getFileName(), path(QStringLiteral("App-120305-006.log")));
}

void TestFileLoggers::serialRestartsAfterMidnight()
{
    DatedLogger logger(path(QStringLiteral("App-YYMMDD-999.log")));
    QCOMPARE(logger.getFileName(), path(QStringLiteral("App-120305-001.log")));
    QCOMPARE(logger.getFileName(), path(QStringLiteral("App-120305-002.log")));
    logger.today = march5.addDays(1);
    QCOMPARE(logger.getFileName(), path(QStringLiteral("App-120306-001.log")));

    // A file opened before midnight keeps receiving lines after it.
    LogSystem system;
    system.setLogger(&logger);
    system.startLog();
    const QString opened = path(QStringLiteral("App-120306-002.log"));
    QVERIFY(QFileInfo::exists(opened));
    logger.today = march5.addDays(2);
    system.log(0, LogSystem::Fatal, QStringLiteral("after midnight"));
    system.stopLog();
    QCOMPARE(linesOf(opened).size(), 2);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("App-120307-001.log"))));
}

void TestFileLoggers::plainPatternIsAppended()
{
    const QString name = path(QStringLiteral("my-app.log"));
    QVERIFY(QFile(name).open(QIODevice::WriteOnly));
    QFile existing(name);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept\n");
    existing.close();

    AutoSerialFileLogger logger(name);
    logger.start();
    logger.stop();
    logger.start();
    logger.stop();
    const QList<QByteArray> lines = linesOf(name);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QByteArray("kept"));
    QVERIFY(headerLine.match(QString::fromLatin1(lines.at(1))).hasMatch());
    QVERIFY(headerLine.match(QString::fromLatin1(lines.at(2))).hasMatch());
}

void TestFileLoggers::eachStartOpensNextSerialFile()
{
    DatedLogger logger(path(QStringLiteral("App-YYMMDD-999.log")));
    LogSystem system;
    system.setLogger(&logger);
    for (int run = 0; run < 2; ++run) {
        system.startLog();
        system.log(0, LogSystem::Fatal, QStringLiteral("run %d"), run);
        system.stopLog();
    }
    QCOMPARE(linesOf(path(QStringLiteral("App-120305-001.log"))).last().right(5), QByteArray("run 0"));
    QCOMPARE(linesOf(path(QStringLiteral("App-120305-002.log"))).last().right(5), QByteArray("run 1"));
}

void TestFileLoggers::headerAndLineBytes()
{
    const QString name = path(QStringLiteral("lines.log"));
    SimpleFileLogger logger(name, false);
    LogSystem system;
    QCOMPARE(system.registerLoggedModule(QStringLiteral("TcpServers")), 1);
    QCOMPARE(system.registerLoggedModule(QStringLiteral("UdpServers")), 2);
    system.setLogger(&logger);

    const QDateTime before = QDateTime::currentDateTime();
    logger.start();
    logger.log(1, LogSystem::Fatal, QStringLiteral("Can not listen port:9527"));
    logger.log(2, LogSystem::MajorWarning, QStringLiteral("wide"));
    logger.log(0, LogSystem::DetailMsg, QStringLiteral("caf\u00e9 \u20ac \u4e2d"));
    logger.log(3, LogSystem::MinorMsg, QStringLiteral("unknown module"));
    logger.stop();
    const QDateTime after = QDateTime::currentDateTime();

    const QList<QByteArray> lines = linesOf(name);
    QCOMPARE(lines.size(), 5);
    QVERIFY(!readAll(name).contains('\r'));

    QVERIFY2(headerLine.match(QString::fromLatin1(lines.at(0))).hasMatch(), lines.at(0));
    const QDateTime started = QDateTime::fromString(QString::fromLatin1(lines.at(0).mid(40, 19)), Qt::ISODate);
    QVERIFY(started >= before.addSecs(-1) && started <= after);

    // Everything but the time is fixed; the time sits at columns 14 to 25.
    const QByteArray expected[] = {
        "FATAL         hh:mm:ss.zzz TcpServers : Can not listen port:9527",
        "MAJOR WARNING hh:mm:ss.zzz UdpServers : wide",
        "DETAIL MSG    hh:mm:ss.zzz LogSystem : caf\xe9 ? ?",
        "MINOR MSG     hh:mm:ss.zzz  : unknown module",
    };
    for (int i = 0; i < 4; ++i) {
        QByteArray line = lines.at(i + 1);
        const QTime time = QTime::fromString(QString::fromLatin1(line.mid(14, 12)), QStringLiteral("hh:mm:ss.zzz"));
        QVERIFY2(time.isValid(), line);
        line.replace(14, 12, "hh:mm:ss.zzz");
        QCOMPARE(line, expected[i]);
    }
}

void TestFileLoggers::simpleLoggerAppendsOrTruncates()
{
    for (bool append : {true, false}) {
        const QString name = path(append ? QStringLiteral("append.log") : QStringLiteral("truncate.log"));
        SimpleFileLogger logger(name, append);
        QCOMPARE(logger.getFileName(), name);
        for (int run = 0; run < 3; ++run) {
            logger.start();
            logger.start(); // already open: no second header
            logger.log(0, LogSystem::Fatal, QStringLiteral("line"));
            logger.stop();
        }
        QCOMPARE(linesOf(name).size(), append ? 6 : 2);
    }
}

void TestFileLoggers::openFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder") << QString(); // the temporary folder itself
    QTest::newRow("missing folder") << QStringLiteral("missing/x.log");
    QTest::newRow("empty name") << QStringLiteral("<empty>");
}

void TestFileLoggers::openFailure()
{
    QFETCH(QString, name);
    if (name == QLatin1String("<empty>"))
        name.clear();
    else
        name = name.isEmpty() ? dir.path() : path(name);

    SimpleFileLogger logger(name, true);
    LogSystem system;
    system.setLogger(&logger);
    WarningRecorder recorder;
    system.startLog();
    system.log(0, LogSystem::Fatal, QStringLiteral("lost"));
    QVERIFY2(recorder.seen.contains(openFailureWarning(name)), qPrintable(recorder.seen.join(QLatin1Char('\n'))));
    system.stopLog();
    if (!name.isEmpty() && name != dir.path())
        QVERIFY(!QFileInfo::exists(name));
}

void TestFileLoggers::failedStartIsRetriedWithNextSerial()
{
    DatedLogger logger(path(QStringLiteral("later/App-YYMMDD-999.log")));
    LogSystem system;
    system.setLogger(&logger);
    WarningRecorder recorder;
    system.startLog();
    QCOMPARE(recorder.seen, QStringList{openFailureWarning(path(QStringLiteral("later/App-120305-001.log")))});
    system.stopLog();

    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("later")));
    system.startLog();
    system.log(0, LogSystem::Fatal, QStringLiteral("found"));
    system.stopLog();
    QCOMPARE(linesOf(path(QStringLiteral("later/App-120305-002.log"))).size(), 2);
}

void TestFileLoggers::destroyingOpenLoggerClosesFile()
{
    const QString name = path(QStringLiteral("closed.log"));
    {
        SimpleFileLogger logger(name, false);
        logger.start();
        for (int i = 0; i < 100; ++i)
            logger.log(0, LogSystem::Fatal, QStringLiteral("buffered"));
    }
    QCOMPARE(linesOf(name).size(), 101);
}

void TestFileLoggers::qdebugLoggerUsesLineFormat()
{
    QDebugLogger logger;
    LogSystem system;
    system.setLogger(&logger);
    system.startLog();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
        "^MAJOR WARNING \\d\\d:\\d\\d:\\d\\d\\.\\d{3} LogSystem : to qDebug 7$")));
    system.log(0, LogSystem::MajorWarning, QStringLiteral("to qDebug %d"), 7);
}

void TestFileLoggers::linesReachFileWhileOpen_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("one line") << 1;
    QTest::newRow("a burst, then quiet") << 300;
}

// A killed program loses at most its last moment of lines: what was logged
// reaches the file soon after, while the logger stays open.
void TestFileLoggers::linesReachFileWhileOpen()
{
    QFETCH(int, lines);
    const QString name = path(QStringLiteral("open.log"));
    SimpleFileLogger logger(name, false);
    LogSystem system;
    system.setLogger(&logger);
    system.startLog();
    QCOMPARE(linesOf(name).size(), 1); // the header at once
    for (int i = 0; i < lines; ++i)
        system.log(0, LogSystem::Fatal, QStringLiteral("line %d"), i);
    QTRY_COMPARE_WITH_TIMEOUT(linesOf(name).size(), 1 + lines, 2000);
    QVERIFY(linesOf(name).last().endsWith(QByteArray("line ") + QByteArray::number(lines - 1)));
    system.stopLog();
}

// Another instance started at the same moment took the name between the
// look for a free name and the opening: this one moves on instead of
// writing into the other's file.
void TestFileLoggers::nameTakenMeanwhileMovesToNextSerial()
{
    class RacedLogger : public DatedLogger
    {
    public:
        using DatedLogger::DatedLogger;
        int racesLeft = 2;
        QString getFileName() override
        {
            const QString name = DatedLogger::getFileName();
            if (racesLeft-- > 0) {
                QFile other(name);
                if (other.open(QIODevice::WriteOnly))
                    other.write("other instance\n");
            }
            return name;
        }
    };
    RacedLogger logger(path(QStringLiteral("App-YYMMDD-999.log")));
    LogSystem system;
    system.setLogger(&logger);
    system.startLog();
    system.log(0, LogSystem::Fatal, QStringLiteral("mine"));
    system.stopLog();

    for (const char *name : {"App-120305-001.log", "App-120305-002.log"})
        QCOMPARE(linesOf(path(QString::fromLatin1(name))), QList<QByteArray>{"other instance"});
    const QList<QByteArray> mine = linesOf(path(QStringLiteral("App-120305-003.log")));
    QCOMPARE(mine.size(), 2);
    QVERIFY(mine.last().endsWith("mine"));
}

QTEST_GUILESS_MAIN(TestFileLoggers)
#include "tst_fileloggers.moc"
