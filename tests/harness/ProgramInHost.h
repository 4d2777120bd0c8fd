#ifndef PROGRAMINHOST_H
#define PROGRAMINHOST_H

#include "harness/NetLab.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A program started inside a lab host with a home folder (and so a log
// folder) of its own and Qt's offscreen platform. The calling thread must
// be in `returnHost` and is back there afterwards. Its standard error goes
// to the test's own, unless the test reads it (`channels`
// QProcess::SeparateChannels).
class ProgramInHost
{
public:
    ProgramInHost(NetLab &lab, int host, int returnHost, const QString &program, const QStringList &arguments = {},
                  QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel);
    ~ProgramInHost();

    bool started();
    // The services listen: TCP 8557 and the SSDP port.
    bool serving();
    // Ends it as a desktop session would (SIGTERM); true when it exited
    // normally with status 0 within `timeoutMs`.
    bool stop(int timeoutMs = 10000);
    // Waits for it to end by itself; its exit status, or -1.
    int waitForExit(int timeoutMs);

    // Every log file it wrote, in name order.
    QByteArray log() const;
    // Its log folder, ending in '/'.
    QString logFolder() const;

    QProcess process;

private:
    NetLab &lab;
    int host;
    QTemporaryDir home;
};

// Polls `command` in a host until it succeeds.
bool waitInHost(NetLab &lab, int host, const QString &command, int timeoutMs = 10000);

#endif
