#ifndef DESCRIPTIONSERVER_H
#define DESCRIPTIONSERVER_H

#include "common/ConnectionLimits.h"
#include "common/LocalSubnets.h"
#include "common/LogThrottle.h"

#include <QByteArray>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// Serves the device description over HTTP: GET of its path and nothing
// else (404 for other paths, 405 for other methods). Each connection gets
// one answer and is closed; a request longer than maxRequestBytes or
// slower than readMs is cut off. Only sources on a directly connected
// subnet are served, at most maxConnectionsPerSource of one address and
// maxConnections in all; when all are taken, a connection that has not
// sent its whole request yet gives way to a newcomer from an address that
// holds fewer (see ConnectionLimits::giveWayTo), so that slow connections
// from a few addresses cannot keep others out. Lives in the GUI thread.
class DescriptionServer : public QObject
{
    Q_OBJECT

public:
    explicit DescriptionServer(const QByteArray &document);
    ~DescriptionServer() override;

    bool listen(quint16 port);
    quint16 port() const;

    static constexpr int maxRequestBytes = 4096;
    static constexpr int readMs = 5000;
    static constexpr int maxConnectionsPerSource = 4;
    static constexpr int maxConnections = 32;

    // The whole answer to a request's head (up to its empty line).
    static QByteArray answer(const QByteArray &requestHead, const QByteArray &document);

private:
    void accept();
    bool admit(QTcpSocket *connection, quint32 source);
    void read(QTcpSocket *connection);
    static void close(QTcpSocket *connection);

    const QByteArray document;
    ConnectionLimits limits;
    LocalSubnets subnets;
    LogThrottle refusedLines;
    QTcpServer *server;
};

#endif
