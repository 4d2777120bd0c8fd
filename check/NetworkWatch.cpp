#include "NetworkWatch.h"

#include "common/LocalNetwork.h"

#include <QSet>

NetworkWatch::NetworkWatch(QObject *parent)
    : QObject(parent)
    , known(localIpv4Strings())
{
    timer.setInterval(intervalMs);
    connect(&timer, &QTimer::timeout, this, &NetworkWatch::check);
    timer.start();
}

bool NetworkWatch::addressesDiffer(const QStringList &before, const QStringList &now)
{
    return QSet<QString>(before.begin(), before.end()) != QSet<QString>(now.begin(), now.end());
}

void NetworkWatch::check()
{
    // A listing that failed tells nothing: the addresses count as unknown
    // until the next look, not as changed.
    QStringList current;
    if (!listLocalIpv4Strings(&current))
        return;
    if (!addressesDiffer(known, current))
        return;
    known = current;
    emit changed(current);
}
