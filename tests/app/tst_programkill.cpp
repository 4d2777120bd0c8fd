// The real program in its own home folder, ended the hard ways: killed
// outright, its log file still holds what it logged before its last
// moment; and asked to end while its echo port is flooded, it ends
// promptly. Runs in a private network namespace.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {
const quint16 echoPort = 6970;
const int startWaitMs = 15000;

// One run of the program with a home folder of its own.
class ProgramRun
{
public:
    explicit ProgramRun(const QString &home)
        : home(home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(DORSEL_PROGRAM), QStringList());
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QString logFile() const
    {
        const QDir folder(home + QStringLiteral("/Documents/Tesk/Log/Common"));
        const QStringList files = folder.entryList({QStringLiteral("DorselDiagnosisTool-*.log")}, QDir::Files, QDir::Name);
        return files.isEmpty() ? QString() : folder.filePath(files.last());
    }
    QByteArray log() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Sends one probe to the echo port; true when it was answered.
    bool probe()
    {
        QUdpSocket socket;
        if (socket.writeDatagram("123", QHostAddress::LocalHost, echoPort) != 3)
            return false;
        return socket.waitForReadyRead(1000);
    }

    QProcess process;

private:
    QString home;
};
}

class TestProgramKill : public QObject
{
    Q_OBJECT

private slots:
    void killedProgramKeepsEarlierLines();
    void endsPromptlyUnderFlood();
};

void TestProgramKill::killedProgramKeepsEarlierLines()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    ProgramRun run(home.path());
    QVERIFY(run.process.waitForStarted());
    // The header is on disk while the program runs.
    QTRY_VERIFY_WITH_TIMEOUT(run.log().startsWith("------------------- Log file started at "), startWaitMs);

    // Lines the program logs about each probe it answers: the first once
    // the echo port is served, then five more, each answered (a quarter of
    // a second apart, within what the echo answers one source).
    int answered = 0;
    QTRY_VERIFY_WITH_TIMEOUT((answered += run.probe() ? 1 : 0) > 0, startWaitMs);
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(250);
        QVERIFY(run.probe());
        ++answered;
    }
    QTest::qWait(1500);
    const QByteArray beforeKill = run.log();
    ::kill(pid_t(run.process.processId()), SIGKILL);
    QVERIFY(run.process.waitForFinished(5000));
    QCOMPARE(run.process.exitStatus(), QProcess::CrashExit);

    const QByteArray afterKill = run.log();
    QVERIFY(afterKill.startsWith(beforeKill));
    QCOMPARE(afterKill.count("UdpServers : receive data and send data to:127.0.0.1"), answered);
    qInfo("probes answered and logged before the kill: %d; log file %lld bytes", answered, qint64(afterKill.size()));
}

void TestProgramKill::endsPromptlyUnderFlood()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    ProgramRun run(home.path());
    QVERIFY(run.process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!run.log().isEmpty(), startWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(run.probe(), startWaitMs); // the echo port is served

    std::atomic<bool> flooding{true};
    std::atomic<long> sent{0};
    std::thread flood([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(echoPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QElapsedTimer clock;
        clock.start();
        while (flooding && clock.elapsed() < 20000) {
            if (::sendto(fd, "flood", 5, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) == 5)
                ++sent;
        }
        ::close(fd);
    });
    QTest::qWait(1000);
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(run.process.processId()), SIGTERM);
    const bool ended = run.process.waitForFinished(10000);
    const qint64 endMs = ending.elapsed();
    flooding = false;
    flood.join();
    qInfo("%ld datagrams flooded; the program ended %lld ms after SIGTERM", sent.load(), endMs);
    QVERIFY(ended);
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QVERIFY2(endMs < 5000, qPrintable(QString::number(endMs)));
}

QTEST_GUILESS_MAIN(TestProgramKill)
#include "tst_programkill.moc"
