#include "TcpClients.h"

#include "wire/ServiceProtocol.h"
#include "ReachLogs.h"

#include <QTcpSocket>
#include <QTimer>

TcpClients::TcpClients(QObject *parent)
    : QObject(parent)
    , bandwidthPort(-1)
    , sharedCause(FailureCause::None)
{
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(connectTimeoutMs);
    connect(&connectTimer, &QTimer::timeout, this, &TcpClients::connectTimeout);
}

TcpClients::~TcpClients()
{
    qDeleteAll(sockets);
}

int TcpClients::startConnect(const QHostAddress &peer)
{
    if (!pendingPorts.isEmpty())
        return -1;

    bandwidthPort = -1;
    pendingPorts = ServiceProtocol::ports;
    successPorts.clear();
    failedPorts.clear();
    sharedCause = FailureCause::None;

    for (QTcpSocket *socket : std::as_const(sockets))
        socket->deleteLater();
    sockets.clear();
    received = QList<QByteArray>(ServiceProtocol::ports.size());

    // Reading is queued so that it happens on a later pass of the event
    // loop, after the notification that announced the data.
    for (int i = 0; i < ServiceProtocol::ports.size(); ++i) {
        auto *socket = new QTcpSocket;
        socket->setReadBufferSize(ServiceProtocol::maxGreetingRead);
        connect(socket, &QTcpSocket::readyRead, this, &TcpClients::readReady, Qt::QueuedConnection);
        connect(socket, &QTcpSocket::errorOccurred, this, &TcpClients::socketError, Qt::DirectConnection);
        sockets.append(socket);
    }
    // Started first: a connection can fail while it is being opened, and
    // the last outcome stops the timer.
    connectTimer.start();
    for (int i = 0; i < sockets.size(); ++i)
        sockets.at(i)->connectToHost(peer, quint16(ServiceProtocol::ports.at(i)), QIODevice::ReadWrite);
    return 0;
}

int TcpClients::portOf(QTcpSocket *socket) const
{
    const int index = sockets.indexOf(socket);
    return index < 0 ? -1 : ServiceProtocol::ports.at(index);
}

void TcpClients::readReady()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    const int port = portOf(socket);
    if (!pendingPorts.contains(port))
        return; // a port keeps its first outcome

    QByteArray &soFar = received[sockets.indexOf(socket)];
    soFar += socket->read(ServiceProtocol::maxGreetingRead - soFar.size());
    const ServiceProtocol::GreetingRead greeting = ServiceProtocol::readGreeting(soFar);
    if (greeting != ServiceProtocol::GreetingRead::Incomplete)
        recordGreeting(socket, port, greeting == ServiceProtocol::GreetingRead::Greeted);
}

void TcpClients::recordGreeting(QTcpSocket *socket, int port, bool greeted)
{
    socket->close();
    if (greeted)
        ModuleLogs::tcpClients.major(QStringLiteral("Receive reply, port:%1").arg(port));
    else
        ModuleLogs::tcpClients.major(QStringLiteral("Not Receive reply, port:%1").arg(port));
    recordSuccess(port, greeted);
}

void TcpClients::socketError(QAbstractSocket::SocketError err)
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    const QString errorText = socket->errorString();
    socket->close();

    const int port = portOf(socket);
    if (port < 0) {
        ModuleLogs::tcpClients.major(QStringLiteral("Receive un-handle socket error, e:") + errorText);
        return;
    }
    if (!pendingPorts.contains(port))
        return; // a port keeps its first outcome
    ModuleLogs::tcpClients.major(QStringLiteral("Receive error, port:%1, e:%2").arg(port).arg(int(err)));
    // Qt reports both EHOSTUNREACH and ENETUNREACH as a network error.
    const FailureCause cause = err == QAbstractSocket::ConnectionRefusedError ? FailureCause::Refused
                             : err == QAbstractSocket::NetworkError           ? FailureCause::Unreachable
                                                                              : FailureCause::None;
    recordFailure(port, cause);
}

void TcpClients::connectTimeout()
{
    const QList<int> timedOut = pendingPorts;
    for (int port : timedOut) {
        const int index = ServiceProtocol::ports.indexOf(port);
        // It answered, but not with a whole greeting.
        if (!received.at(index).isEmpty()) {
            recordGreeting(sockets.at(index), port, false);
            continue;
        }
        sockets.at(index)->close();
        ModuleLogs::tcpClients.major(QStringLiteral("TCP connect timeout, port:%1").arg(port));
        recordFailure(port, FailureCause::None);
    }
}

void TcpClients::recordSuccess(int port, bool greeted)
{
    if (bandwidthPort < 0 && greeted)
        bandwidthPort = port;
    recordOutcome(port, successPorts);
}

void TcpClients::recordFailure(int port, FailureCause cause)
{
    if (!pendingPorts.contains(port))
        return;
    sharedCause = failedPorts.isEmpty() || sharedCause == cause ? cause : FailureCause::None;
    recordOutcome(port, failedPorts);
}

void TcpClients::recordOutcome(int port, QList<int> &outcomeList)
{
    // Each port gets exactly one outcome per run, and the run ends with the
    // last one.
    if (!pendingPorts.removeOne(port))
        return;
    outcomeList.append(port);
    if (pendingPorts.isEmpty()) {
        connectTimer.stop();
        emit connectFinished(successPorts, failedPorts, bandwidthPort,
                             successPorts.isEmpty() ? sharedCause : FailureCause::None);
    }
}
