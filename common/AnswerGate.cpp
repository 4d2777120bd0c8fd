#include "AnswerGate.h"

#include "Refusals.h"

AnswerGate::AnswerGate(const Limits &limits)
    : limits(limits),
      global(limits.perSecond, limits.burst)
{
    clock.start();
}

bool AnswerGate::admits(const QHostAddress &source)
{
    if (!subnets.contains(source)) {
        Refusals::count(Refusals::Reason::OffSubnet);
        return false;
    }
    if (!withinBudget(source, clock.elapsed())) {
        Refusals::count(Refusals::Reason::AnswerBudget);
        return false;
    }
    return true;
}

bool AnswerGate::withinBudget(const QHostAddress &source, qint64 nowMs)
{
    const quint32 key = source.toIPv4Address();
    auto own = perSource.find(key);
    if (own == perSource.end()) {
        if (perSource.size() >= maxSources)
            perSource.clear();
        own = perSource.insert(key, AnswerBudget(limits.perSourcePerSecond, limits.perSourceBurst));
    }
    // The source's own budget first: a source over it spends nothing of
    // everybody's.
    return own->take(nowMs) && global.take(nowMs);
}
