#ifndef CONSOLECHECK_H
#define CONSOLECHECK_H

#include "report/CheckReport.h"
#include "check/CheckSequence.h"

#include <QObject>
#include <QTextStream>

class CheckSession;

// One check run from a terminal, a view of the check session: a line per
// stage as it starts and ends, a line a second with the rate while it
// measures, as iperf3 prints one, then the session's report (figures and diagnosis) as text, or as JSON
// with nothing else on standard output.
class ConsoleCheck : public QObject
{
    Q_OBJECT

public:
    ConsoleCheck(CheckSession &session, bool json);

    // Starts the check against a peer the command line read; finished()
    // follows.
    void start(const PeerAddress::Checked &peer);

    static constexpr int passedStatus = 0;
    static constexpr int failedStatus = 1;
    // Ended by a signal: this plus its number, as a shell reports it.
    static constexpr int signalStatusBase = 128;

    // A second of a measurement: "   3-4 s     18.4 Mbit/s".
    static QString secondLine(int seconds, double bitsPerSecond);

signals:
    void finished(int exitStatus);

public slots:
    // The program is asked to end (SIGINT, SIGTERM, SIGHUP): the check stops
    // and its report, marked interrupted, is printed; the exit status tells
    // the signal.
    void interrupt(int signalNumber);

private slots:
    void showStage(CheckSequence::Stage stage);
    void showUpnp(bool mSearchReceived, bool notifyReceived);
    void showPorts(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts);
    void showMeasured(double bitsPerSec);
    void showSecond(CheckSequence::Direction direction, int seconds, int lengthSeconds, double bitsPerSecond);
    void conclude(const CheckReport &report, bool written, const QString &writeError);

private:
    void say(const QString &line);

    CheckSession &session;
    CheckSequence &sequence;
    bool json;
    QTextStream out;
    QTextStream err;
    // The signal that interrupted the check; 0 while none did.
    int interruptedBy = 0;
};

#endif
