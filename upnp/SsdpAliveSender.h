#ifndef SSDPALIVESENDER_H
#define SSDPALIVESENDER_H

#include "upnp/SsdpDevice.h"

#include <QList>
#include <QObject>
#include <QTimer>

class QUdpSocket;

// Multicasts NOTIFY bursts from every own IPv4 address: one message per
// second, burstLength in all. A request during a burst leaves it as it is.
// Lives in the GUI thread; the listener thread asks for bursts through the
// queued eStartSendAlive().
class SsdpAliveSender : public QObject
{
    Q_OBJECT

public:
    explicit SsdpAliveSender(const SsdpDevice &device = SsdpDevice());
    ~SsdpAliveSender() override;

    static constexpr int burstLength = 30;
    static constexpr int intervalMs = 1000;
    static constexpr quint16 firstLocalPort = 22000;

signals:
    void eStartSendAlive();
    void eStopSendAlive();

private slots:
    void _startSendAlive();
    void _stopSendAlive();
    void sendAlive();

private:
    const SsdpDevice device;
    QList<QUdpSocket *> sockets;
    QTimer aliveTimer;
    int remaining;
};

#endif
