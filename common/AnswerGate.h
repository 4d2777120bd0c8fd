#ifndef ANSWERGATE_H
#define ANSWERGATE_H

#include "common/AnswerBudget.h"
#include "common/LocalSubnets.h"

#include <QHash>
#include <QHostAddress>

// Decides whether a responder (UDP echo, SSDP) answers a request: only
// sources on a directly connected subnet, each within a small budget of
// its own, and all together within a global one. A flood from one source
// then leaves answers for everybody else, and no flood, however many
// addresses it forges, makes more than the global budget of answers.
// One thread uses an instance.
class AnswerGate
{
public:
    struct Limits {
        int perSecond;
        int burst;
        int perSourcePerSecond;
        int perSourceBurst;
    };
    explicit AnswerGate(const Limits &limits);

    // Ties the gate to the calling thread's network (see LocalSubnets);
    // without it, the first request does.
    bool open() { return subnets.open(); }

    // True, with the answer counted, when `source` may be answered now.
    bool admits(const QHostAddress &source);
    // The budgets alone, at `nowMs` on the caller's clock (for tests).
    bool withinBudget(const QHostAddress &source, qint64 nowMs);

    // Sources tracked at most; beyond, the table starts afresh (the global
    // budget still holds).
    static constexpr int maxSources = 1024;

private:
    const Limits limits;
    LocalSubnets subnets;
    AnswerBudget global;
    QHash<quint32, AnswerBudget> perSource;
    QElapsedTimer clock;
};

#endif
