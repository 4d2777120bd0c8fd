#ifndef PROGRAMSESSION_H
#define PROGRAMSESSION_H

#include "report/LogFolder.h"
#include "ProgramLog.h"
#include "TerminationSignals.h"

class QCoreApplication;

// What every way of running the program shares, window or not: the
// application version, the log folder (made, and purged of old files), the
// log file, and the end requests (SIGTERM, SIGINT, SIGHUP) that quit the
// event loop like a closed window, or that the caller handles itself.
// Logging stops with stopLogging() or when the session ends.
class ProgramSession
{
public:
    enum class EndRequest { Quit, LeaveToCaller };

    explicit ProgramSession(QCoreApplication &app, EndRequest onEndRequest = EndRequest::Quit);
    ProgramSession(const ProgramSession &) = delete;
    ProgramSession &operator=(const ProgramSession &) = delete;

    const LogFolder &logFolder() const { return folder; }
    void stopLogging() { programLog.stop(); }
    const TerminationSignals &endRequests() const { return endSignals; }

private:
    LogFolder folder;
    ProgramLog programLog;
    TerminationSignals endSignals;
};

#endif
