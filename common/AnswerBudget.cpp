#include "AnswerBudget.h"

namespace {
const qint64 milli = 1000;
}

AnswerBudget::AnswerBudget(int perSecond, int burst)
    : perSecond(perSecond),
      burst(burst),
      milliAnswers(qint64(burst) * milli),
      lastMs(0)
{
    clock.start();
}

bool AnswerBudget::take()
{
    return take(clock.elapsed());
}

bool AnswerBudget::take(qint64 nowMs)
{
    if (nowMs > lastMs) {
        // perSecond answers a second come back: perSecond thousandths a ms.
        milliAnswers = qMin(qint64(burst) * milli, milliAnswers + (nowMs - lastMs) * perSecond);
        lastMs = nowMs;
    }
    if (milliAnswers < milli)
        return false;
    milliAnswers -= milli;
    return true;
}
