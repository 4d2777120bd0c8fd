#include "VerdictLine.h"

VerdictLine::VerdictLine(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("txVerdict"));
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setMargin(6);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    hide();
}

QColor VerdictLine::colour(Verdict::Level level)
{
    // Dark enough to carry white text.
    switch (level) {
    case Verdict::Level::Good:
        return QColor(0x1e, 0x7b, 0x34);
    case Verdict::Level::Problems:
        return QColor(0xa8, 0x5c, 0x00);
    case Verdict::Level::Failed:
        break;
    }
    return QColor(0xb0, 0x1e, 0x1e);
}

void VerdictLine::showVerdict(const Verdict &verdict)
{
    shown = verdict;
    setStyleSheet(QStringLiteral("background-color: %1; color: white;").arg(colour(verdict.level).name()));
    setText(verdict.headline());
    show();
}

void VerdictLine::clear()
{
    shown = Verdict();
    QLabel::clear();
    hide();
}
