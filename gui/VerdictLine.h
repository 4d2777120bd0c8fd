#ifndef VERDICTLINE_H
#define VERDICTLINE_H

#include "report/Verdict.h"

#include <QColor>
#include <QLabel>

class CheckReport;

// The first line of a check's results: its verdict and the main reason,
// on the verdict's colour. Hidden until a check has ended.
class VerdictLine : public QLabel
{
    Q_OBJECT

public:
    explicit VerdictLine(QWidget *parent = nullptr);

    void showVerdict(const Verdict &verdict);
    // Hides, as before the first check.
    void clear();

    const Verdict &verdict() const { return shown; }

    // The colour a verdict is shown on, here and in the past checks.
    static QColor colour(Verdict::Level level);

private:
    Verdict shown;
};

#endif
