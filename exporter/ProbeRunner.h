#ifndef PROBERUNNER_H
#define PROBERUNNER_H

#include "TargetNetworks.h"
#include "check/PeerAddress.h"
#include "report/CheckReport.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class CheckSession;
class ProbeRunner;

// One check a scraper asked for: it runs when no other does, or gives up
// once it has waited its whole time. Belongs to whoever asked; deleting it
// withdraws the request and ends its check, if it runs, as an interruption
// does.
class Probe : public QObject
{
    Q_OBJECT

public:
    QHostAddress target() const { return address; }

signals:
    // The check ended; `report` is the one the session wrote.
    void checked(const CheckReport &report, qint64 durationMs);
    // Another check ran for the whole time this one could wait.
    void gaveUp(int waitedMs);

private:
    friend class ProbeRunner;
    Probe(const QHostAddress &address, int waitMs, QObject *owner);

    QHostAddress address;
    QTimer wait;
};

// Runs the checks /probe asks for through the instance's check session,
// one at a time and in the order asked; the others wait.
class ProbeRunner : public QObject
{
    Q_OBJECT

public:
    using NetworkLookup = PeerAddress::NetworkLookup;

    // How a probe ended, as the endpoint's counters tell it.
    enum class Ending { Passed, Failed, Interrupted, Busy, Withdrawn };
    Q_ENUM(Ending)

    ProbeRunner(CheckSession &session, const TargetNetworks &targets, NetworkLookup ownNetworks);

    // The target a scraper named, read: its address, or why it is refused
    // (text for the scraper).
    struct Target {
        QHostAddress address;
        QString refusal;
    };
    Target read(const QString &text) const;

    // Queues a check of an accepted target; the probe belongs to `owner`.
    Probe *ask(const QHostAddress &target, int waitMs, QObject *owner);

    bool running() const { return current != nullptr; }
    int waiting() const { return int(queue.size()); }

signals:
    void ended(ProbeRunner::Ending ending);

private:
    void startNext();
    void withdrawn(QObject *probe);
    void gaveUp(Probe *probe);
    void reportReady(const CheckReport &report);

    CheckSession &session;
    const TargetNetworks targets;
    const NetworkLookup ownNetworks;
    QList<Probe *> queue;
    Probe *current = nullptr;
    QElapsedTimer checkClock;
};

#endif
