#include "ScriptedTcpPeer.h"

#include "wire/ServiceProtocol.h"

#include <QTcpSocket>
#include <QTimer>

ScriptedTcpPeer::ScriptedTcpPeer(Script script, QObject *parent)
    : QObject(parent)
    , script(script)
{
    connect(&server, &QTcpServer::newConnection, this, &ScriptedTcpPeer::serve);
}

bool ScriptedTcpPeer::listen(quint16 port)
{
    return script == Refused || server.listen(QHostAddress::AnyIPv4, port);
}

void ScriptedTcpPeer::serve()
{
    const QByteArray &greeting = ServiceProtocol::greeting;
    while (QTcpSocket *connection = server.nextPendingConnection()) {
        switch (script) {
        case Refused:
        case Silent:
            break;
        case Greets:
            connection->write(greeting);
            break;
        case GreetsAndCloses:
            connection->write(greeting);
            connection->disconnectFromHost();
            break;
        case OtherData:
            connection->write("SSH-2.0-OpenSSH_9.2\r\n");
            break;
        case PartialGreeting:
            connection->write(greeting.left(4));
            QTimer::singleShot(1000, connection, [connection, greeting] { connection->write(greeting.mid(4)); });
            break;
        case ZeroBeforeGreeting:
            connection->write(QByteArray(1, '\0') + greeting);
            break;
        }
    }
}
