#include "ServedTestThrottle.h"

ServedTestThrottle::ServedTestThrottle(std::chrono::milliseconds quiet, int maxKinds)
    : quiet(quiet)
    , maxKinds(maxKinds)
{
}

bool ServedTestThrottle::admit(const ServedTest &test, Clock::time_point now)
{
    const QString key = test.subject() + QLatin1Char('\n') + QString::number(int(test.outcome));
    auto found = kinds.find(key);
    if (found != kinds.end()) {
        ++found->heldBack;
        found->lastOutcome = test.outcomeText();
        return false;
    }
    if (kinds.size() >= maxKinds) {
        if (others == 0)
            othersSince = now;
        ++others;
        return false;
    }
    kinds.insert(key, Kind{test.subject(), now + quiet, 0, QString()});
    return true;
}

QStringList ServedTestThrottle::due(Clock::time_point now)
{
    QStringList lines;
    for (auto it = kinds.begin(); it != kinds.end();) {
        if (it->quietUntil > now) {
            ++it;
        } else if (it->heldBack == 0) {
            it = kinds.erase(it);
        } else {
            lines.append(QStringLiteral("%1: %2 more in %3, the last: %4")
                             .arg(it->subject)
                             .arg(it->heldBack)
                             .arg(periodText(), it->lastOutcome));
            it->heldBack = 0;
            it->quietUntil = now + quiet;
            ++it;
        }
    }
    if (others > 0 && othersSince + quiet <= now) {
        lines.append(QStringLiteral("%1 more tests by other peers in %2").arg(others).arg(periodText()));
        others = 0;
        othersSince = Clock::time_point();
    }
    return lines;
}

QString ServedTestThrottle::periodText() const
{
    return QStringLiteral("%1 s").arg(double(quiet.count()) / 1000.0);
}
