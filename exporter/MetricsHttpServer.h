#ifndef METRICSHTTPSERVER_H
#define METRICSHTTPSERVER_H

#include "common/ConnectionLimits.h"
#include "common/LogThrottle.h"

#include <QHostAddress>
#include <QObject>

class HttpExchange;
class QTcpServer;
class QTcpSocket;

// The metrics endpoint's HTTP server: reads one request head a connection
// and hands it on as an exchange, to be answered now or later. Bounded as
// the device description's server is: a head longer than maxRequestBytes
// gets 431, one slower than readMs is cut off, and at most
// maxConnectionsPerSource connections of one address and maxConnections in
// all are held (probes that wait for the one before hold theirs). Lives in
// the thread of the event loop; any source may ask, the listen address
// decides who can reach it.
class MetricsHttpServer : public QObject
{
    Q_OBJECT

public:
    MetricsHttpServer();
    ~MetricsHttpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    static constexpr int maxRequestBytes = 8192;
    static constexpr int readMs = 5000;
    // Prometheus asks once a target and scrape, and probes of several
    // targets may wait for each other.
    static constexpr int maxConnectionsPerSource = 16;
    static constexpr int maxConnections = 64;

signals:
    // A whole request head arrived; answer it through the exchange.
    void requested(HttpExchange *exchange);

private:
    void accept();
    void read(QTcpSocket *connection);

    ConnectionLimits limits;
    LogThrottle refusedLines;
    QTcpServer *server;
};

#endif
