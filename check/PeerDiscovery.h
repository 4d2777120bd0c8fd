#ifndef PEERDISCOVERY_H
#define PEERDISCOVERY_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class MSearchSender;
class QNetworkAccessManager;
class QNetworkReply;

// The instances on this machine's networks, each with the host name read
// from its device description (an older instance, which serves none, has
// none). Fed by note(), or by a search of its own: start() searches for
// our device type and ends once with finished() after searchMs, or later
// by up to fetchMs while descriptions are still on their way. A list kept
// open asks its instances again now and then (refresh()) and forgets those
// not heard from for a while, so that one that stopped leaves it.
class PeerDiscovery : public QObject
{
    Q_OBJECT

public:
    struct Instance {
        QHostAddress address;
        QString hostName; // empty when unknown
        // Where its description is served, when it can be fetched; when it
        // was last heard from (an answer, an announcement, its
        // description), in ms of the list's clock.
        QByteArray location;
        qint64 heardAtMs = 0;
        bool operator==(const Instance &other) const
        {
            return address == other.address && hostName == other.hostName;
        }
    };

    PeerDiscovery();
    ~PeerDiscovery() override;

    void start();
    // An instance answered or announced itself, naming `location`.
    void note(const QHostAddress &address, const QByteArray &location);
    void clear();
    QList<Instance> instances() const { return found; }
    // Fetches every instance's description again: one that still serves
    // it counts as heard from.
    void refresh();
    // Drops the instances not heard from for `silentMs`; changed() when
    // one went.
    void forgetUnheardFor(qint64 silentMs);

    static constexpr int searches = 2;
    static constexpr int searchMs = 3000;
    static constexpr int fetchMs = 1500;
    static constexpr qint64 maxDescriptionBytes = 65536;

    // One line per instance, "address host name" (or the address alone);
    // the JSON form as an array of {"address", "hostName"} objects.
    static QString text(const QList<Instance> &instances);
    static QByteArray json(const QList<Instance> &instances);

signals:
    void finished();
    // The list or a host name in it changed.
    void changed();

private:
    void fetch(const QByteArray &location, const QHostAddress &address);
    void fetched(QNetworkReply *reply, const QHostAddress &address);
    void finishWhenDone();

    std::unique_ptr<MSearchSender> search;
    QNetworkAccessManager *network;
    QList<Instance> found;
    int fetching = 0;
    bool searchOver = false;
    bool done = false;
    QTimer searchTimer;
    QTimer fetchTimer;
    QElapsedTimer clock;
};

#endif
