#include "ProgramSession.h"

#include <LogSystem.h>

#include <QCoreApplication>
#include <QDateTime>

namespace {
const char *const applicationVersion = "1.0.0.4";
}

ProgramSession::ProgramSession(QCoreApplication &app)
    : folder(LogFolder::documentsLogPath())
    , programLog(LogSystem::getSysLogSystem())
{
    app.setApplicationVersion(QLatin1String(applicationVersion));
    folder.make();
    folder.purge(QDateTime::currentDateTime());
    programLog.start(folder.logFilePattern());

    // A desktop session ends its programs with SIGTERM (SIGHUP when the
    // terminal goes): quit like a closed window, so the log file is complete.
    QObject::connect(&endRequests, &TerminationSignals::received, &app, &QCoreApplication::quit);
}
