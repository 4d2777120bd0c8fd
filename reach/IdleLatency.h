#ifndef IDLELATENCY_H
#define IDLELATENCY_H

#include "LatencyFigures.h"
#include "LatencyProbe.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

// The round trip of the empty path, measured before any load: probes
// through the peer's echo, perSecond a second, until at least
// enoughAnswers have come and usualMs has passed. When answers are missing
// or late it goes on, up to longestMs, and its figures tell how long it
// took.
class IdleLatency : public QObject
{
    Q_OBJECT

public:
    static constexpr int perSecond = 5;
    static constexpr int enoughAnswers = 10;
    static constexpr int usualMs = 2000;
    static constexpr int longestMs = 8000;
    // How often it looks whether it has enough.
    static constexpr int lookMs = 50;

    explicit IdleLatency(QObject *parent = nullptr);

    // Starts afresh toward `peer`; finished() follows once.
    void start(const QHostAddress &peer);
    // Ends without finished().
    void stop();
    bool running() const { return lookTimer.isActive(); }

    // What the phase measured, its length included.
    LatencyFigures figures() const { return measured; }

    // True when a phase of `figures` went on past its usual length.
    static bool tookLonger(const LatencyFigures &figures) { return figures.durationMs > usualMs + lookMs * 4; }

signals:
    void finished();

private slots:
    void look();

private:
    LatencyProbe probe;
    QTimer lookTimer;
    QElapsedTimer clock;
    LatencyFigures measured;
};

#endif
