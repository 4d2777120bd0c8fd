#ifndef METRICSENDPOINT_H
#define METRICSENDPOINT_H

#include "InstanceMetrics.h"
#include "MetricsHttpServer.h"
#include "ProbeRunner.h"

#include <QObject>

class CheckSession;
class HttpExchange;

// The instance as its own Prometheus exporter: GET /metrics answers its
// counters, GET /probe?target=ADDRESS one check of that peer, run through
// the instance's check session and answered as metrics once it ends. One
// check runs at a time; a probe that finds one running waits up to its
// scrape timeout (Prometheus's X-Prometheus-Scrape-Timeout-Seconds
// header, else defaultWaitSeconds), then gets 503. A target that cannot be
// a peer, or lies outside the allowed networks, gets 400 and the reason.
class MetricsEndpoint : public QObject
{
    Q_OBJECT

public:
    MetricsEndpoint(CheckSession &session, const TargetNetworks &targets,
                    ProbeRunner::NetworkLookup ownNetworks);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return server.port(); }
    QString errorString() const { return server.errorString(); }

    // How long a probe without a stated scrape timeout waits for another
    // check, and the most any probe waits.
    static constexpr int defaultWaitSeconds = 120;
    static constexpr int maxWaitSeconds = 600;
    // Milliseconds a probe waits, from its request's timeout header.
    static int waitMs(const QByteArray &timeoutHeader);

    static const QByteArray metricsPath;
    static const QByteArray probePath;

private:
    void handle(HttpExchange *exchange);
    void answerMetrics(HttpExchange *exchange);
    void startProbe(HttpExchange *exchange);

    MetricsHttpServer server;
    InstanceMetrics instance;
    ProbeRunner probes;
};

#endif
