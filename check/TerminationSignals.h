#ifndef TERMINATIONSIGNALS_H
#define TERMINATIONSIGNALS_H

#include <QObject>

class QSocketNotifier;

// Turns the signals that end a desktop program (SIGTERM, SIGINT, SIGHUP)
// into a Qt signal on the event loop, where it is safe to quit. The handler
// only writes the signal number into a socket pair; the notifier reads it.
// One instance at a time; the previous handlers come back when it goes.
// Without POSIX signals it does nothing.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private slots:
    void readSignal();

private:
    QSocketNotifier *notifier = nullptr;
};

#endif
