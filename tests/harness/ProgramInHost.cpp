#include "ProgramInHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

ProgramInHost::ProgramInHost(NetLab &lab, int host, int returnHost, const QString &program,
                             const QStringList &arguments, QProcess::ProcessChannelMode channels)
    : lab(lab)
    , host(host)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    struct stat ns;
    if (::stat(qPrintable(lab.namespacePath(host)), &ns) == 0)
        env.insert(QStringLiteral("DORSEL_LAB_HOST"), QString::number(qulonglong(ns.st_ino)));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(channels);
    lab.enter(host);
    process.start(program, arguments);
    lab.enter(returnHost);
}

ProgramInHost::~ProgramInHost()
{
    stop();
}

bool ProgramInHost::started()
{
    return process.waitForStarted();
}

bool ProgramInHost::serving()
{
    return waitInHost(lab, host, QStringLiteral("ss -ltn | grep -q ':8557 ' && ss -lun | grep -q ':1900 '"));
}

bool ProgramInHost::stop(int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return process.exitStatus() == QProcess::NormalExit;
    process.terminate();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int ProgramInHost::waitForExit(int timeoutMs)
{
    if (!QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; }, timeoutMs))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString ProgramInHost::logFolder() const
{
    return home.filePath(QStringLiteral("Documents/Tesk/Log/Common")) + QLatin1Char('/');
}

QByteArray ProgramInHost::log() const
{
    QByteArray all;
    const QDir folder(logFolder());
    for (const QString &name : folder.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

bool waitInHost(NetLab &lab, int host, const QString &command, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (lab.run(host, command) == 0)
            return true;
        QTest::qWait(100);
    }
    return false;
}
