#ifndef FOUNDINSTANCES_H
#define FOUNDINSTANCES_H

#include "common/LocalSubnets.h"
#include "upnp/DescriptionFetcher.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

// The instances on this machine's links, for a list a person reads (the
// window's peers, --discover): each with the host name its description
// gives, cleaned to one line of at most maxNameChars (PeerText). Only
// sources on a directly connected subnet enter; beyond capacity, the
// instance heard from longest ago goes, those without a name first. A new instance's description is
// fetched once (DescriptionFetcher); an instance that goes and comes back
// is new. Changes are told one by one, so that a view changes only the row
// concerned. Lives in the GUI thread.
class FoundInstances : public QObject
{
    Q_OBJECT

public:
    struct Instance {
        QHostAddress address;
        QString hostName; // empty when unknown
        bool operator==(const Instance &other) const
        {
            return address == other.address && hostName == other.hostName;
        }
    };

    static constexpr int capacity = 64;
    static constexpr int maxNameChars = 64;

    FoundInstances();

    // An instance answered or announced itself, naming `location`.
    void note(const QHostAddress &address, const QByteArray &location);
    // Forgets every instance (and the fetches on their way).
    void clear();

    // In the order they were first heard from.
    QList<Instance> instances() const;
    // True while descriptions are still being fetched.
    bool fetching() const { return !fetcher.isIdle(); }

    // The host name a description document gives, as it may be shown;
    // empty when it is none of ours.
    static QString hostNameOf(const QByteArray &document);

signals:
    void added(QHostAddress address);
    void named(QHostAddress address, QString hostName);
    void dropped(QHostAddress address);
    // The last description on its way came in (or could not).
    void fetchesDone();

private:
    struct Entry {
        Instance instance;
        qint64 heardMs;
    };
    void describe(const QHostAddress &address, const QByteArray &document);
    void dropStalest();

    LocalSubnets subnets;
    DescriptionFetcher fetcher;
    QElapsedTimer clock;
    QList<Entry> entries;
};

#endif
