#include "TestPortHolder.h"

#include "wire/ServiceProtocol.h"

#include <QHostAddress>

TestPortHolder::TestPortHolder(QObject *parent)
    : QObject(parent)
{
    timer.setSingleShot(true);
    timer.setInterval(waitMs);
    connect(&timer, &QTimer::timeout, this, [this] { decide(Holder::OtherProgram); });
    connect(&socket, &QTcpSocket::readyRead, this, &TestPortHolder::readGreeting);
    connect(&socket, &QAbstractSocket::errorOccurred, this, [this] { decide(Holder::OtherProgram); });
}

void TestPortHolder::ask(quint16 port)
{
    received.clear();
    known = Holder::Unknown;
    timer.start();
    socket.abort();
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

void TestPortHolder::readGreeting()
{
    received += socket.read(ServiceProtocol::maxGreetingRead - received.size());
    switch (ServiceProtocol::readGreeting(received)) {
    case ServiceProtocol::GreetingRead::Greeted:
        decide(Holder::ThisProgram);
        break;
    case ServiceProtocol::GreetingRead::NotGreeted:
        decide(Holder::OtherProgram);
        break;
    case ServiceProtocol::GreetingRead::Incomplete:
        break;
    }
}

void TestPortHolder::decide(Holder holder)
{
    if (known != Holder::Unknown)
        return;
    known = holder;
    timer.stop();
    // Said what it had to: the instance there needs the connection no more.
    socket.abort();
    emit decided(holder);
}
