#ifndef SERVEDTESTFOLD_H
#define SERVEDTESTFOLD_H

#include "check/ServedTest.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>

// Folds what a check sends many of into one line each: the echo probes a
// peer's check sends all along, into one line per check (told when the
// check's upload test ends, or once the probes have been quiet for
// echoQuiet), and the greetings of one port probe, all four ports at once,
// into one line (told greetingSpread after the first). At most maxPeers
// peers are folded at once; tests of further peers are not folded. Time
// comes from the caller.
class ServedTestFold
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds greetingSpread{1000};
    static constexpr std::chrono::seconds echoQuiet{15};
    static constexpr int maxPeers = 16;

    // True when `test` was folded: its line comes later, from due().
    bool fold(const ServedTest &test, Clock::time_point now);
    // The folded lines due by `now`.
    QStringList due(Clock::time_point now);
    bool idle() const { return echoes.isEmpty() && greetings.isEmpty(); }

private:
    struct Echoes {
        int port = 0;
        int count = 0;
        Clock::time_point first;
        Clock::time_point last;
        bool checkEnded = false;
    };
    struct Greetings {
        QList<int> ports;
        Clock::time_point first;
    };

    static QString echoLine(const QString &peer, const Echoes &echoes);
    static QString greetingLine(const QString &peer, const Greetings &greetings);
    bool roomFor(const QString &peer) const;

    QMap<QString, Echoes> echoes;
    QMap<QString, Greetings> greetings;
};

#endif
