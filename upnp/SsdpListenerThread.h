#ifndef SSDPLISTENERTHREAD_H
#define SSDPLISTENERTHREAD_H

#include "common/AnswerGate.h"
#include "common/LogThrottle.h"
#include "common/RecentSources.h"
#include "upnp/SearchGate.h"
#include "upnp/SsdpDevice.h"
#include "upnp/SsdpSocket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QThread>
#include <QTimer>

#include <atomic>

class SsdpAliveSender;

// Listens on the SSDP group. As a responder it answers a peer's M-SEARCH for
// our device type with a unicast 200 OK and has its SsdpAliveSender multicast
// a NOTIFY burst; as half of the local check it reports whether the awaited
// peer's NOTIFY arrives while a wait is armed, and tells of the NOTIFYs of
// other instances meanwhile.
//
// A standard device (see SsdpDevice) also answers the searches of UPnP
// control points for every device, root devices or its uuid, and its
// answers and announcements carry the headers those need.
//
// The object lives in the constructing (GUI) thread, which owns the timer
// and the alive sender; run() only reads the socket. The owner calls
// start() after construction and stopListen() before deleting it.
class SsdpListenerThread : public QThread
{
    Q_OBJECT

public:
    explicit SsdpListenerThread(const SsdpDevice &device = SsdpDevice());
    ~SsdpListenerThread() override;

    // Waits for a NOTIFY from `peer`: ssdpRecieveResult() follows once.
    void startWaitNotify(int seconds, const QHostAddress &peer);
    // Ends the receive loop, stops and deletes the alive sender, leaves the
    // group and closes the socket. Returns once the thread has ended.
    void stopListen();

    static constexpr int maxDatagramSize = 1500;
    // A check searches once a second until answered.
    static constexpr AnswerGate::Limits answerLimits{20, 10, 2, 3};
    static constexpr qint64 notedMs = 10000;

    // What a datagram on the group is to this listener, its sender aside:
    // a search or an announcement naming our device type, or neither.
    enum class DatagramKind { Other, MSearch, Notify };
    static DatagramKind datagramKind(const QByteArray &datagram);
    // The search target of a standard M-SEARCH; null for anything else.
    static QByteArray standardSearchTarget(const QByteArray &datagram);

    // This machine's address on the subnet of `source`; null when none.
    static QHostAddress addressFacing(const QHostAddress &source, const QList<QNetworkAddressEntry> &networks);

signals:
    void ssdpRecieveResult(bool success);
    // During a wait, a NOTIFY from an instance other than the awaited peer;
    // emitted on the listener's thread, for each such datagram.
    void otherNotified(QHostAddress address);
    // An M-SEARCH from `source` was answered; emitted on the listener's
    // thread, no more often than the answer budget allows.
    void mSearchAnswered(QHostAddress source);
    // A NOTIFY of another instance, with its LOCATION; told at most once
    // every notedMs for each instance. Emitted on the listener's thread.
    void instanceNotified(QHostAddress address, QByteArray location);
    void eStopTimer();

protected:
    void run() override;

private slots:
    void timeout();
    void stopTimer();

private:
    void initSocket();
    void closeSocket();
    void handleDatagram(const QByteArray &datagram, const QHostAddress &source, quint16 sourcePort);
    void answerMSearch(const QHostAddress &source, quint16 sourcePort);
    void noteInstance(const QHostAddress &source, const QByteArray &datagram);
    void answerStandardSearch(const QHostAddress &source, quint16 sourcePort, const QList<QByteArray> &targets);
    bool sendAnswer(const QByteArray &target, const QHostAddress &source, quint16 sourcePort);

    const SsdpDevice device;
    std::atomic<bool> running;
    SsdpSocket socket;
    QList<QHostAddress> joinedInterfaces;
    std::atomic<bool> waiting;
    // The awaited peer's IPv4 address, set before `waiting`.
    std::atomic<quint32> awaitedPeer;
    QTimer notifyTimer;
    SsdpAliveSender *aliveSender;
    // Used by the listener thread alone.
    QList<QHostAddress> ownAddresses;
    QList<QNetworkAddressEntry> ownNetworks;
    AnswerGate answerGate;
    SearchGate searchGate;
    QElapsedTimer clock;
    RecentSources notedInstances;
    // The lines about answers are bounded as well.
    LogThrottle answerLines;
};

#endif
