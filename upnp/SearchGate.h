#ifndef SEARCHGATE_H
#define SEARCHGATE_H

#include "upnp/SsdpAliveSender.h"

#include <QHostAddress>

// What an M-SEARCH for our device type earns: an answer, and a NOTIFY
// burst when none runs. A running burst is never started over, and the
// source that asked for the last burst gets nothing (not even the answer,
// so that a checker keeps searching) until it has rested for restMs after
// that burst: one source cannot keep bursts going back to back.
class SearchGate
{
public:
    enum class Answer { None, AnswerOnly, AnswerAndBurst };

    Answer decide(const QHostAddress &source, qint64 nowMs) const;
    // Call when the answer went out with a burst.
    void burstStarted(const QHostAddress &source, qint64 nowMs);

    static constexpr qint64 burstMs = qint64(SsdpAliveSender::burstLength) * SsdpAliveSender::intervalMs;
    static constexpr qint64 restMs = 10000;

private:
    QHostAddress burstSource;
    qint64 burstStartMs = -1;
};

#endif
