#ifndef DESCRIPTIONFETCHER_H
#define DESCRIPTIONFETCHER_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <vector>

class QTcpSocket;

// Fetches the device descriptions that instances name in their answers and
// announcements, a few at a time, so that however many instances answer,
// this machine keeps its descriptors and its turns for its own service:
// at most maxFetching at once, each over a connection of its own that is
// closed once its answer is in, cut off after fetchMs or maxBytes; the
// rest wait, at most maxWaiting of them (beyond, the one asked for longest
// ago is dropped). Lives in the GUI thread.
class DescriptionFetcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxFetching = 4;
    static constexpr int maxWaiting = 16;
    static constexpr int fetchMs = 1500;
    // A description of ours is under a kilobyte.
    static constexpr int maxBytes = 16384;

    DescriptionFetcher();
    ~DescriptionFetcher() override;

    // True when `location` may be fetched for an answer from `address`: an
    // http URL on that very address, with a port, so that an answer cannot
    // send this machine to fetch from elsewhere.
    static bool fetchable(const QByteArray &location, const QHostAddress &address);

    // Fetches `location` (fetchable for `address`, else nothing happens);
    // fetched() follows once.
    void fetch(const QHostAddress &address, const QByteArray &location);
    // Drops every fetch, running or waiting, without a word.
    void clear();
    bool isIdle() const { return running.empty() && waiting.isEmpty(); }
    int fetchingNow() const { return int(running.size()); }

    // The request for `location`'s path.
    static QByteArray request(const QByteArray &location);
    // Where an answer read so far stands, `ended` once the other side has
    // closed: Complete, with the body, for a whole 200 answer of at most
    // maxBytes; Failed for anything else that cannot become one.
    enum class Read { Incomplete, Complete, Failed };
    static Read readAnswer(const QByteArray &soFar, bool ended, QByteArray *body);

signals:
    // The description of `address`; empty when it could not be fetched.
    void fetched(QHostAddress address, QByteArray document);
    // Nothing is fetched or waiting any more.
    void idle();

private:
    struct Fetch {
        QHostAddress address;
        QByteArray location;
    };
    struct Running {
        QTcpSocket *socket;
        QHostAddress address;
        QByteArray soFar; // never more than maxBytes + 1
    };
    void startWaiting();
    void read(QTcpSocket *socket, bool ended);
    void finish(QTcpSocket *socket, const QByteArray &document);
    std::vector<Running>::iterator find(QTcpSocket *socket);

    std::vector<Running> running;
    QList<Fetch> waiting;
};

#endif
