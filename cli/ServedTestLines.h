#ifndef SERVEDTESTLINES_H
#define SERVEDTESTLINES_H

#include "check/ServedTest.h"
#include "ServedTestFold.h"
#include "ServedTestThrottle.h"

#include <QObject>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

// The lines a serving terminal shows of the tests peers run on it: one per
// test as it ends, after the time of day, the echo probes of a check and
// the greetings of a port probe folded into one line each, and never more
// than the throttle lets through.
class ServedTestLines : public QObject
{
    Q_OBJECT

public:
    explicit ServedTestLines(FILE *stream = stdout);

    // How often held-back lines are looked at while there are any.
    static constexpr int tickMs = 1000;

public slots:
    void show(const ServedTest &test);

private slots:
    void tellHeldBack();

private:
    void print(const QString &line);

    QTextStream out;
    ServedTestFold fold;
    ServedTestThrottle throttle;
    QTimer ticks;
};

#endif
