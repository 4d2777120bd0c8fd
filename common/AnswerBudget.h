#ifndef ANSWERBUDGET_H
#define ANSWERBUDGET_H

#include <QElapsedTimer>
#include <QtGlobal>

// How many answers a responder may send, whoever asks: perSecond on
// average, with a burst of up to `burst` after a quiet spell (a token
// bucket). Spoofed requests then cannot turn the responder into a flood
// toward anyone. One thread uses an instance.
class AnswerBudget
{
public:
    AnswerBudget(int perSecond, int burst);

    // True, and one answer spent, when the budget has one left now.
    bool take();
    // The same at `nowMs` on a clock of the caller's (for tests).
    bool take(qint64 nowMs);

private:
    int perSecond;
    int burst;
    // In thousandths of an answer, so that whole milliseconds refill it.
    qint64 milliAnswers;
    qint64 lastMs;
    QElapsedTimer clock;
};

#endif
