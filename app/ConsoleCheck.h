#ifndef CONSOLECHECK_H
#define CONSOLECHECK_H

#include "CheckSequence.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTextStream>
#include <QTimer>

class ProgramServices;

// One check run from a terminal: a line per stage as it starts and ends, a
// progress line during the measurement, then the report (figures and
// diagnosis) as text, or as JSON with nothing else on standard output. The
// report files are written beside the log files as after a check in the
// window.
class ConsoleCheck : public QObject
{
    Q_OBJECT

public:
    ConsoleCheck(ProgramServices &services, CheckSequence &sequence, const QString &reportFolder, bool json);

    // Starts the check; finished() follows. Returns false, with the reason
    // printed, when it cannot start (an invalid or own address).
    bool start(const QString &peer);

    static constexpr int passedStatus = 0;
    static constexpr int failedStatus = 1;
    static constexpr int progressIntervalMs = 5000;

signals:
    void finished(int exitStatus);

private slots:
    void showStage(CheckSequence::Stage stage);
    void showUpnp(bool mSearchReceived, bool notifyReceived);
    void showPorts(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts);
    void showMeasured(double bitsPerSec);
    void showProgress();
    void conclude();

private:
    void say(const QString &line);
    QString took(const CheckSequence::StageTime &time) const;

    ProgramServices &services;
    CheckSequence &sequence;
    QString reportFolder;
    bool json;
    QTextStream out;
    QTextStream err;
    QTimer progressTimer;
    QElapsedTimer measurementClock;
};

#endif
