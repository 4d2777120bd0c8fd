#include "RunHeadless.h"

#include "CheckSequence.h"
#include "CommandLine.h"
#include "ConsoleCheck.h"
#include "NetworkWatch.h"
#include "ProgramServices.h"
#include "ProgramSession.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {
// What the services of this machine are, for the person who started them.
void tellListeningFailures(const ProgramServices &services)
{
    QTextStream err(stderr);
    for (int port : services.unlistenedTcpPorts())
        err << "Can not listen TCP port:" << port << Qt::endl;
}

// A change of this machine's addresses renews the UPnP components, as the
// window does; a check waiting for them stops.
void watchNetwork(NetworkWatch &watch, ProgramServices &services, CheckSequence *sequence = nullptr)
{
    QObject::connect(&watch, &NetworkWatch::changed, &services, [&services, sequence] {
        services.renewUpnp();
        if (sequence)
            sequence->networkChanged();
    });
}
}

int runServe(QCoreApplication &app)
{
    ProgramSession session(app);
    ProgramServices services;
    NetworkWatch watch;
    watchNetwork(watch, services);
    tellListeningFailures(services);
    QTextStream(stdout) << "Serving the WiFi Test Tool's tests; log files in " << session.logFolder().path()
                        << Qt::endl;

    const int exitCode = app.exec();
    session.stopLogging();
    return exitCode;
}

int runCheck(QCoreApplication &app, const CommandLine &line)
{
    ProgramSession session(app);
    ProgramServices services;
    CheckSequence sequence(services);
    NetworkWatch watch;
    watchNetwork(watch, services, &sequence);
    tellListeningFailures(services);

    ConsoleCheck console(services, sequence, session.logFolder().path(), line.json);
    QObject::connect(&console, &ConsoleCheck::finished, &app, &QCoreApplication::exit);
    if (!console.start(line.peer.toString()))
        return CommandLine::usageError;

    const int exitCode = app.exec();
    session.stopLogging();
    return exitCode;
}
