#include "ProgramSession.h"

#include "ProgramVersion.h"

#include <LogSystem.h>

#include <QCoreApplication>
#include <QDateTime>

ProgramSession::ProgramSession(QCoreApplication &app)
    : folder(LogFolder::documentsLogPath())
    , programLog(LogSystem::getSysLogSystem())
{
    app.setApplicationVersion(QLatin1String(ProgramVersion::applicationObject));
    folder.make();
    folder.purge(QDateTime::currentDateTime());
    programLog.start(folder.logFilePattern());

    // A desktop session ends its programs with SIGTERM (SIGHUP when the
    // terminal goes): quit like a closed window, so the log file is complete.
    QObject::connect(&endRequests, &TerminationSignals::received, &app, &QCoreApplication::quit);
}
