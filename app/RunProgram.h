#ifndef RUNPROGRAM_H
#define RUNPROGRAM_H

#include "check/ServiceSettings.h"

class QApplication;

// Runs the program from its command line: the window without options,
// the services or one check without a window (--serve, --check), or the
// help and version texts. Returns the exit status.
int runProgram(int argc, char *argv[]);

// Runs the window on `app`: prepares the log folder and the log file,
// shows the window and runs the event loop until the window is closed or
// the program is asked to end (SIGTERM, SIGINT, SIGHUP). Logging stops
// before the window is torn down. Returns the event loop's exit code.
int runProgram(QApplication &app, const ServiceSettings &settings = {});

#endif
