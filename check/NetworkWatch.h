#ifndef NETWORKWATCH_H
#define NETWORKWATCH_H

#include <QObject>
#include <QStringList>
#include <QTimer>

// Notices every ten seconds when this machine's IPv4 addresses have
// changed: an address that came or went, whatever the order.
class NetworkWatch : public QObject
{
    Q_OBJECT

public:
    explicit NetworkWatch(QObject *parent = nullptr);

    QStringList addresses() const { return known; }

    // True when one list holds an address the other lacks; order and
    // repetitions do not count.
    static bool addressesDiffer(const QStringList &before, const QStringList &now);

    static constexpr int intervalMs = 10000;

signals:
    void changed(QStringList addresses);

public slots:
    // One look at the addresses, as a tick does.
    void check();

private:
    QTimer timer;
    QStringList known;
};

#endif
