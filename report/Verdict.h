#ifndef VERDICT_H
#define VERDICT_H

#include <QObject>
#include <QString>

#include <optional>

class CheckReport;

// What a check comes to, at a glance: good, works with problems (every
// stage passed, but a finding of weight: a growing queue, heavy loss on the
// link, a slow link, a weak signal), or failed (a stage failed, or the
// check did not run to its end), with its main reason in one short
// sentence. Decided here alone, from the report and the diagnosis's
// findings, for the window, the text, the JSON and the terminal.
class Verdict
{
    Q_GADGET

public:
    enum class Level { Good, Problems, Failed };
    Q_ENUM(Level)

    Level level = Level::Good;
    QString reason;

    static Verdict of(const CheckReport &report);

    // "good", "problems", "failed": the JSON's words.
    static QString name(Level level);
    static std::optional<Level> fromName(const QString &name);
    // "Good", "Works, with problems", "Failed": as a person reads it.
    static QString title(Level level);
    // "Works, with problems: the link loses 12.5 % of its datagrams."
    QString headline() const;
};

#endif
