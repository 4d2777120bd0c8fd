#ifndef CONSOLECHECK_H
#define CONSOLECHECK_H

#include "report/CheckReport.h"
#include "check/CheckSequence.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTextStream>
#include <QTimer>

class CheckSession;

// One check run from a terminal, a view of the check session: a line per
// stage as it starts and ends, a progress line during the measurement,
// then the session's report (figures and diagnosis) as text, or as JSON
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
    static constexpr int progressIntervalMs = 5000;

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
    void showProgress();
    void conclude(const CheckReport &report, bool written, const QString &writeError);

private:
    void say(const QString &line);

    CheckSession &session;
    CheckSequence &sequence;
    bool json;
    QTextStream out;
    QTextStream err;
    QTimer progressTimer;
    QElapsedTimer measurementClock;
    // The signal that interrupted the check; 0 while none did.
    int interruptedBy = 0;
};

#endif
