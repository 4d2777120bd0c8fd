#ifndef PEERFACTSQUERY_H
#define PEERFACTSQUERY_H

#include "reach/ServiceQuery.h"
#include "wire/PeerFacts.h"

#include <QObject>

// Asks a peer's test service for its own facts (its radio, and whether
// this machine's search reached it) and tells what came of it.
class PeerFactsQuery : public QObject
{
    Q_OBJECT

public:
    PeerFactsQuery();

    void start(const QHostAddress &peer, quint16 port);
    void stop() { query.stop(); }

    // The facts a query's outcome gives: an answered payload is decoded,
    // anything else names what became of the question.
    static PeerFacts factsOf(ServiceQuery::Outcome outcome, const QByteArray &payload);

signals:
    void finished(const PeerFacts &facts);

private:
    ServiceQuery query;
};

#endif
