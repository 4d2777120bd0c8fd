#include "RunProgram.h"

#include "DorselDiagnosisTool.h"
#include "LogFolder.h"
#include "ProgramLog.h"
#include "TerminationSignals.h"

#include <LogSystem.h>

#include <QApplication>
#include <QDateTime>
#include <QIcon>

namespace {
const char *const applicationVersion = "1.0.0.4";
const char *const desktopEntryName = "dorsel-diagnosis-tool";

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/dorsel-diagnosis-tool-%1.png").arg(size), QSize(size, size));
    return icon;
}
}

int runProgram(QApplication &app)
{
    app.setApplicationVersion(QLatin1String(applicationVersion));
    app.setWindowIcon(applicationIcon());
    QGuiApplication::setDesktopFileName(QLatin1String(desktopEntryName));

    LogSystem *logSystem = LogSystem::getSysLogSystem();
    const LogFolder logFolder(LogFolder::documentsLogPath());
    logFolder.make();
    logFolder.purge(QDateTime::currentDateTime());

    ProgramLog programLog(logSystem);
    programLog.start(logFolder.logFilePattern());

    // A desktop session ends its programs with SIGTERM (SIGHUP when the
    // terminal goes): quit like a closed window, so the log file is complete.
    TerminationSignals endRequests;
    QObject::connect(&endRequests, &TerminationSignals::received, &app, &QCoreApplication::quit);

    DorselDiagnosisTool window;
    window.show();
    const int exitCode = app.exec();
    programLog.stop();
    return exitCode;
}
