#ifndef DIAGNOSIS_H
#define DIAGNOSIS_H

#include <QString>
#include <QStringList>

class CheckReport;

// Turns a finished check into plain language: for each failed or weak
// stage, the likely cause and what to try, read from the combination of
// results by one table of rules.
class Diagnosis
{
public:
    // Whose air a rule's words on the air tell of.
    enum class Air { ThisMachine, Peer };

    struct Rule {
        const char *name;
        bool (*applies)(const CheckReport &report);
        // May hold {peer}, {loss}, {tcpFailed}, {alsoAnswered}, {idleMs},
        // {loadedMs}, {signal}, {peerSignal}, {rate}, {linkRate}, {band} and
        // {width}; and, of `air`'s air, {air.Who}/{air.who} ("This
        // machine", "the peer"), {air.Whose}/{air.whose}, {air.channel},
        // {air.busyPercent}, {air.sharing}, {air.overlapping} ("2
        // networks"), {air.overlapName}, {air.overlapChannel},
        // {air.overlapSignal}, {air.fasterName}, {air.fasterWhere},
        // {air.fasterSignal} and {air.quieter}.
        const char *text;
        Air air = Air::ThisMachine;
    };

    // The rules that apply to `report`, in table order, by name.
    static QStringList findings(const CheckReport &report);
    // Their texts, filled in.
    static QStringList explain(const CheckReport &report);

    // Link loss (BandwidthFigures::Settled) from this share on is high. The
    // measurement's own probing above the link's rate is not in it, so a
    // clean link, however full, stays near 0.
    static constexpr double highLossPercent = 10.0;
    // An upload at most this share of the download is far below it.
    static constexpr double asymmetricShare = 0.25;
    // This machine's signal at or below these is poor, or only fair.
    static constexpr int poorSignalDbm = -80;
    static constexpr int fairSignalDbm = -70;
    // A peer this much weaker than this machine is the weaker side.
    static constexpr int weakerSideDb = 10;
    // A rate below this share of what the radio links allow is far below:
    // one hop carries about two thirds of its link rate as data, two hops
    // through one access point half of that.
    static constexpr double linkRateShare = 0.2;
    // From the end of the UPnP stage to the peer's reading of its facts:
    // the port stage's start and the question's greeting.
    static constexpr qint64 searchToQuestionMs = 5000;

    // `text` with the placeholders of Rule::text filled in from `report`
    // (the air's of this machine), for words said elsewhere of a finding.
    static QString fill(const char *text, const CheckReport &report);

private:
    static QString fill(const Rule &rule, const CheckReport &report);
};

#endif
