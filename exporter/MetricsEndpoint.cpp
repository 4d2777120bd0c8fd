#include "MetricsEndpoint.h"

#include "ExporterLogs.h"
#include "HttpExchange.h"
#include "ProbeMetrics.h"
#include "check/CheckSession.h"
#include "common/HttpAnswer.h"

#include <cmath>

const QByteArray MetricsEndpoint::metricsPath = QByteArrayLiteral("/metrics");
const QByteArray MetricsEndpoint::probePath = QByteArrayLiteral("/probe");

namespace {
const QByteArray timeoutHeader = QByteArrayLiteral("x-prometheus-scrape-timeout-seconds");
const QByteArray targetField = QByteArrayLiteral("target");

QByteArray metricsAnswer(const Exposition::Families &families)
{
    return HttpAnswer::of("200 OK", Exposition::contentType, Exposition::text(families));
}

QByteArray badRequest(const QString &detail)
{
    return HttpAnswer::plain("400 Bad Request", QByteArray(), detail.toUtf8());
}

const QByteArray indexPage = QByteArrayLiteral(
    "WiFi Test Tool exporter\n"
    "/metrics                 this instance's counters\n"
    "/probe?target=ADDRESS    one check of the peer at ADDRESS, answered as metrics\n");
}

MetricsEndpoint::MetricsEndpoint(CheckSession &session, const TargetNetworks &targets,
                                 ProbeRunner::NetworkLookup ownNetworks)
    : probes(session, targets, std::move(ownNetworks))
{
    connect(&server, &MetricsHttpServer::requested, this, &MetricsEndpoint::handle);
    connect(&session, &CheckSession::testServed, &instance, &InstanceMetrics::noteServed);
    connect(&probes, &ProbeRunner::ended, &instance, &InstanceMetrics::noteProbe);
}

bool MetricsEndpoint::listen(const QHostAddress &address, quint16 port)
{
    return server.listen(address, port);
}

int MetricsEndpoint::waitMs(const QByteArray &timeoutHeader)
{
    bool isNumber = false;
    const double seconds = timeoutHeader.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(seconds) || seconds < 0)
        return defaultWaitSeconds * 1000;
    return int(std::min<double>(seconds, maxWaitSeconds) * 1000);
}

void MetricsEndpoint::handle(HttpExchange *exchange)
{
    const HttpRequest &request = exchange->request();
    if (request.method != "GET")
        exchange->answer(HttpAnswer::plain("405 Method Not Allowed", "Allow: GET\r\n"));
    else if (request.path == metricsPath)
        answerMetrics(exchange);
    else if (request.path == probePath)
        startProbe(exchange);
    else if (request.path == "/")
        exchange->answer(HttpAnswer::of("200 OK", "text/plain; charset=utf-8", indexPage));
    else
        exchange->answer(HttpAnswer::plain("404 Not Found"));
}

void MetricsEndpoint::answerMetrics(HttpExchange *exchange)
{
    exchange->answer(metricsAnswer(instance.collect(probes.running(), probes.waiting())));
}

void MetricsEndpoint::startProbe(HttpExchange *exchange)
{
    const QStringList targets = exchange->request().queryValues(QString::fromLatin1(targetField));
    if (targets.size() != 1 || targets.first().isEmpty()) {
        exchange->answer(badRequest(QStringLiteral("give one target: /probe?target=ADDRESS")));
        return;
    }
    const ProbeRunner::Target target = probes.read(targets.first());
    if (!target.refusal.isEmpty()) {
        ModuleLogs::metricsEndpoint.major(QStringLiteral("Refuse probe from ") + exchange->client() + QStringLiteral(": ")
                                   + target.refusal);
        exchange->answer(badRequest(target.refusal));
        return;
    }
    Probe *probe = probes.ask(target.address, waitMs(exchange->request().header(timeoutHeader)), exchange);
    connect(probe, &Probe::checked, exchange, [exchange](const CheckReport &report, qint64 durationMs) {
        exchange->answer(metricsAnswer(ProbeMetrics::of(report, durationMs)));
    });
    connect(probe, &Probe::gaveUp, exchange, [exchange](int waitedMs) {
        exchange->answer(HttpAnswer::plain(
            "503 Service Unavailable", QByteArray(),
            QStringLiteral("another check ran for the whole %1 s this probe could wait").arg(waitedMs / 1000.0).toUtf8()));
    });
    // The scraper gave up (its own timeout): the probe goes, and its check
    // with it.
    connect(exchange, &HttpExchange::abandoned, probe, &QObject::deleteLater);
}
