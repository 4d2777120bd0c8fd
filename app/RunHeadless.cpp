#include "RunHeadless.h"

#include "CheckSession.h"
#include "CommandLine.h"
#include "ConsoleCheck.h"
#include "ProgramSession.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {
// What the services of this machine are, for the person who started them.
void tellListeningFailures(const CheckSession &checks)
{
    QTextStream err(stderr);
    for (const QString &line : checks.listeningFailures())
        err << line << Qt::endl;
}
}

int runServe(QCoreApplication &app)
{
    ProgramSession session(app);
    CheckSession checks(session.logFolder().path());
    tellListeningFailures(checks);
    QTextStream(stdout) << "Serving the WiFi Test Tool's tests; log files in " << session.logFolder().path()
                        << Qt::endl;

    const int exitCode = app.exec();
    session.stopLogging();
    return exitCode;
}

int runCheck(QCoreApplication &app, const CommandLine &line)
{
    ProgramSession session(app);
    CheckSession checks(session.logFolder().path());
    tellListeningFailures(checks);

    ConsoleCheck console(checks, line.json);
    QObject::connect(&console, &ConsoleCheck::finished, &app, &QCoreApplication::exit);
    if (!console.start(line.peer.toString()))
        return CommandLine::usageError;

    const int exitCode = app.exec();
    session.stopLogging();
    return exitCode;
}
