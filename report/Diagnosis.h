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
    struct Rule {
        const char *name;
        bool (*applies)(const CheckReport &report);
        // May hold {peer}, {loss}, {tcpFailed}, {alsoAnswered}, {idleMs},
        // {loadedMs}, {signal}, {peerSignal}, {rate}, {linkRate}, {band} and
        // {width}.
        const char *text;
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

    // `text` with the placeholders of Rule::text filled in from `report`.
    static QString fill(const char *text, const CheckReport &report);
};

#endif
