#ifndef RUNPROGRAM_H
#define RUNPROGRAM_H

class QApplication;

// Runs the program on `app`: prepares the log folder and the log file,
// shows the window and runs the event loop until the window is closed or
// the program is asked to end (SIGTERM, SIGINT, SIGHUP). Logging stops
// before the window is torn down. Returns the event loop's exit code.
int runProgram(QApplication &app);

#endif
