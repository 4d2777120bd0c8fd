#ifndef REFUSALS_H
#define REFUSALS_H

#include <QtGlobal>

// How many requests this instance's services turned away, by why: counted
// where each is decided (the responders' gate, the TCP servers' limits),
// read by whoever reports them. Process-wide; any thread may count.
class Refusals
{
public:
    enum class Reason {
        AnswerBudget,     // a responder's budget, of the source or in all, was spent
        ConnectionLimit,  // a TCP server held as many connections as it takes
        OffSubnet,        // the source was not on a directly connected subnet
    };
    static constexpr int reasonCount = 3;

    static void count(Reason reason);
    static quint64 counted(Reason reason);
};

#endif
