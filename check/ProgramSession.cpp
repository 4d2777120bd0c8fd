#include "ProgramSession.h"

#include "ProgramVersion.h"

#include <LogSystem.h>

#include <QCoreApplication>
#include <QDateTime>

ProgramSession::ProgramSession(QCoreApplication &app, EndRequest onEndRequest)
    : folder(LogFolder::documentsLogPath())
    , programLog(LogSystem::getSysLogSystem())
{
    app.setApplicationVersion(QLatin1String(ProgramVersion::applicationObject));
    folder.make();
    folder.purge(QDateTime::currentDateTime());
    programLog.start(folder.logFilePattern());

    // A desktop session ends its programs with SIGTERM (SIGHUP when the
    // terminal goes): quit like a closed window, so the log file is complete.
    if (onEndRequest == EndRequest::Quit)
        QObject::connect(&endSignals, &TerminationSignals::received, &app, &QCoreApplication::quit);
}
