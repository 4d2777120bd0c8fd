#ifndef SSDPTESTKIT_H
#define SSDPTESTKIT_H

#include "harness/NetLab.h"
#include "upnp/SsdpDevice.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUdpSocket>

class MSearchSender;
class SsdpListenerThread;

// Shared pieces of the UPnP tests: the wire bytes as peers must see them,
// recorders for datagrams and results, and one program-like instance.
namespace SsdpTestKit {

extern const QByteArray urn;
extern const QByteArray notify;
extern const QByteArray okResponse;
extern const QByteArray mSearch;
extern const QHostAddress group;
// A standard device as one on host 1 (192.0.2.2) of a lab, and the 200 OK
// for our device type and the NOTIFY it sends there.
SsdpDevice standardDevice();
extern const QByteArray standardOkResponse;
extern const QByteArray standardNotify;
const quint16 ssdpPort = 1900;
// The first ports of the searcher's and of the NOTIFY sender's sockets, and
// the port scripted peers send from.
const quint16 searchPort = 21000;
const quint16 notifyPort = 22000;
const quint16 peerPort = 21500;

// The log modules of the listener (with its NOTIFY sender) and the searcher.
extern const QString listenerModule;
extern const QString searchModule;

// Milliseconds on one monotonic clock shared by every recorder.
qint64 nowMs();

// The interface of the calling thread's namespace that holds `address`
// (its index, or 0).
int interfaceIndexOf(const QHostAddress &address);
int interfaceIndexOf(const QString &name);

struct Received {
    QByteArray data;
    QHostAddress sender;
    quint16 senderPort;
    int interfaceIndex;
    qint64 atMs;
};

// Records every datagram its socket receives. Open it inside a host.
class DatagramRecorder : public QObject
{
    Q_OBJECT

public:
    DatagramRecorder();

    // The SSDP group on port 1900, joined on the interfaces of `addresses`.
    bool listenOnGroup(const QList<QHostAddress> &addresses);
    bool listenOn(const QHostAddress &address, quint16 port);
    // The same inside host `host`, on its link-0 address.
    bool listenOnGroup(NetLab &lab, int host);
    bool listenOn(NetLab &lab, int host, quint16 port);
    qint64 send(const QByteArray &data, const QHostAddress &to, quint16 port);

    // Datagrams from `sender` (any when null) whose bytes start with `prefix`.
    QList<Received> received(const QByteArray &prefix = QByteArray(),
                             const QHostAddress &sender = QHostAddress()) const;

    QUdpSocket socket;

private:
    void readAll();

    QList<Received> datagrams;
};

// Records the bool results of one signal, queued onto the test's thread.
class ResultRecorder : public QObject
{
    Q_OBJECT

public:
    QList<bool> results;
    QList<qint64> atMs;

public slots:
    void record(bool result);
};

// The UPnP components of one running program on one host, wired the way the
// window wires them.
class UpnpInstance
{
public:
    // An older instance unless `device` is a standard one.
    UpnpInstance(NetLab &lab, int host, const SsdpDevice &device = SsdpDevice());
    ~UpnpInstance();

    SsdpListenerThread *listener;
    MSearchSender *search;
    ResultRecorder notifyResults;
    ResultRecorder searchResults;
};

}

#endif
