#ifndef COMMANDCONNECTION_H
#define COMMANDCONNECTION_H

#include "service/ServiceTestClient.h"

#include <QTcpServer>

// A connected pair on loopback standing in for a handed-over connection:
// `client` is the test's end, `accepted` the end given to startTest().
class CommandConnection
{
public:
    bool open()
    {
        if (!listener.listen(QHostAddress::LocalHost, 0) || !client.open(listener.serverPort()))
            return false;
        if (!listener.hasPendingConnections() && !listener.waitForNewConnection(5000))
            return false;
        accepted = listener.nextPendingConnection();
        return accepted != nullptr;
    }

    QTcpServer listener;
    ServiceTestClient client;
    QTcpSocket *accepted = nullptr;
};

#endif
