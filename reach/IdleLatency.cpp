#include "IdleLatency.h"

IdleLatency::IdleLatency(QObject *parent)
    : QObject(parent)
{
    lookTimer.setInterval(lookMs);
    connect(&lookTimer, &QTimer::timeout, this, &IdleLatency::look);
}

void IdleLatency::start(const QHostAddress &peer)
{
    measured = LatencyFigures();
    clock.start();
    // The peer may run another version by now, or be another machine.
    probe.forgetPeer();
    probe.start(peer, perSecond);
    lookTimer.start();
}

void IdleLatency::stop()
{
    lookTimer.stop();
    probe.stop();
}

void IdleLatency::look()
{
    const qint64 elapsed = clock.elapsed();
    const LatencyFigures soFar = probe.figures();
    if (elapsed < longestMs && (elapsed < usualMs || soFar.received < enoughAnswers))
        return;
    measured = soFar;
    measured.durationMs = elapsed;
    stop();
    emit finished();
}
