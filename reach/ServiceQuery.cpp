#include "ServiceQuery.h"

#include "wire/ServiceProtocol.h"

ServiceQuery::ServiceQuery(const QByteArray &word, QObject *parent)
    : QObject(parent)
    , word(word)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &ServiceQuery::timedOut);
    connect(&socket, &QTcpSocket::readyRead, this, &ServiceQuery::readSome);
    connect(&socket, &QTcpSocket::disconnected, this, &ServiceQuery::closed);
    connect(&socket, &QAbstractSocket::errorOccurred, this, &ServiceQuery::closed);
}

void ServiceQuery::start(const QHostAddress &peer, quint16 port)
{
    stop();
    received.clear();
    greeted = false;
    timer.start(greetingWaitMs);
    socket.connectToHost(peer, port);
}

void ServiceQuery::stop()
{
    timer.stop();
    socket.blockSignals(true);
    socket.abort();
    socket.blockSignals(false);
}

void ServiceQuery::readSome()
{
    if (!running())
        return;
    received += socket.readAll();
    if (!greeted) {
        switch (ServiceProtocol::readGreeting(received)) {
        case ServiceProtocol::GreetingRead::Incomplete:
            return;
        case ServiceProtocol::GreetingRead::NotGreeted:
            finish(Outcome::NoService);
            return;
        case ServiceProtocol::GreetingRead::Greeted:
            break;
        }
        greeted = true;
        const QByteArray &greeting = ServiceProtocol::greeting;
        received.remove(0, received.indexOf(greeting) + greeting.size());
        socket.write(ServiceProtocol::encode(word, 0));
        timer.start(answerWaitMs);
    }
    QByteArray payload;
    switch (ServiceProtocol::readAnswer(received, word, &payload)) {
    case ServiceProtocol::AnswerRead::Incomplete:
        break;
    case ServiceProtocol::AnswerRead::Complete:
        finish(Outcome::Answered, payload);
        break;
    case ServiceProtocol::AnswerRead::Malformed:
        finish(Outcome::Malformed);
        break;
    }
}

void ServiceQuery::timedOut()
{
    finish(greeted ? Outcome::NotOffered : Outcome::NoService);
}

void ServiceQuery::closed()
{
    if (running())
        finish(greeted ? Outcome::NotOffered : Outcome::NoService);
}

void ServiceQuery::finish(Outcome outcome, const QByteArray &payload)
{
    stop();
    emit finished(outcome, payload);
}
