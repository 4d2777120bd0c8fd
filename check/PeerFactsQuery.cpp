#include "PeerFactsQuery.h"

#include "wire/ServiceProtocol.h"

PeerFactsQuery::PeerFactsQuery()
    : query(ServiceProtocol::requestPeerFacts)
{
    connect(&query, &ServiceQuery::finished, this,
            [this](ServiceQuery::Outcome outcome, const QByteArray &payload) { emit finished(factsOf(outcome, payload)); });
}

void PeerFactsQuery::start(const QHostAddress &peer, quint16 port)
{
    query.start(peer, port);
}

PeerFacts PeerFactsQuery::factsOf(ServiceQuery::Outcome outcome, const QByteArray &payload)
{
    PeerFacts facts;
    switch (outcome) {
    case ServiceQuery::Outcome::NoService:
        facts.answer = PeerFacts::Answer::NoAnswer;
        return facts;
    case ServiceQuery::Outcome::NotOffered:
        facts.answer = PeerFacts::Answer::NotOffered;
        return facts;
    case ServiceQuery::Outcome::Malformed:
        facts.answer = PeerFacts::Answer::Unreadable;
        return facts;
    case ServiceQuery::Outcome::Answered:
        break;
    }
    return PeerFacts::decode(payload);
}
