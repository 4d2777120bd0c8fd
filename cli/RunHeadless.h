#ifndef RUNHEADLESS_H
#define RUNHEADLESS_H

#include "report/CheckReport.h"

class CommandLine;
class QCoreApplication;

// The program without a window or a display.

// Serves every test to peers, as the window does, until SIGTERM or SIGINT:
// tells the ports it serves on, then a line per test a peer runs; with
// --metrics, also the metrics endpoint. Ends at once, with
// CommandLine::portTaken, when another program holds one of its ports.
int runServe(QCoreApplication &app, const CommandLine &line);

// Runs one whole check against the peer of `line` and returns its exit
// status: 0 when every stage passed, 1 when one failed, 2 when the check
// could not start. With a `chart` writer, the report's chart is drawn
// beside it.
int runCheck(QCoreApplication &app, const CommandLine &line, const CheckReport::ChartWriter &chart = {});

// Lists the instances found on this machine's networks: 0 when at least
// one was found, 1 when none.
int runDiscover(QCoreApplication &app, const CommandLine &line);

#endif
