#include "SearchGate.h"

SearchGate::Answer SearchGate::decide(const QHostAddress &source, qint64 nowMs) const
{
    if (burstStartMs < 0)
        return Answer::AnswerAndBurst;
    const qint64 burstEndMs = burstStartMs + burstMs;
    if (nowMs < burstEndMs)
        return Answer::AnswerOnly;
    if (source == burstSource && nowMs < burstEndMs + restMs)
        return Answer::None;
    return Answer::AnswerAndBurst;
}

void SearchGate::burstStarted(const QHostAddress &source, qint64 nowMs)
{
    burstSource = source;
    burstStartMs = nowMs;
}
