#include "RunHeadless.h"

#include "check/CheckSession.h"
#include "CommandLine.h"
#include "ConsoleCheck.h"
#include "check/ProgramSession.h"
#include "check/PeerDiscovery.h"
#include "common/LocalNetwork.h"
#include "exporter/MetricsEndpoint.h"
#include "ServedTestLines.h"
#include "reach/UdpServers.h"
#include "upnp/SsdpProtocol.h"
#include "wire/ServiceProtocol.h"

#include <QCoreApplication>
#include <QTextStream>

#include <memory>

namespace {
// What the services of this machine are, for the person who started them:
// told once it is known who holds the ports they could not listen on.
void tellListeningFailures(const CheckSession &checks)
{
    QObject::connect(&checks, &CheckSession::listeningDecided, &checks, [&checks] {
        QTextStream err(stderr);
        for (const QString &line : checks.listeningLines())
            err << line << Qt::endl;
    });
}

QString portNumbers(const QList<int> &ports)
{
    QStringList numbers;
    for (int port : ports)
        numbers.append(QString::number(port));
    return numbers.join(QStringLiteral(", "));
}

// "TCP port 8557", "UDP ports 6970, 1900"; empty for no ports.
QString portsPhrase(const QString &protocol, const QList<int> &ports)
{
    if (ports.isEmpty())
        return QString();
    return QStringLiteral("%1 %2 %3")
        .arg(protocol, ports.size() == 1 ? QStringLiteral("port") : QStringLiteral("ports"), portNumbers(ports));
}

// The sentence --serve ends with when another program holds its ports;
// empty when it holds them all.
QString takenPortsSentence(const CheckSession &checks)
{
    QStringList phrases;
    for (const QString &phrase : {portsPhrase(QStringLiteral("TCP"), checks.unlistenedTcpPorts()),
                                  portsPhrase(QStringLiteral("UDP"), checks.unlistenedUdpPorts())}) {
        if (!phrase.isEmpty())
            phrases.append(phrase);
    }
    if (phrases.isEmpty())
        return QString();
    const bool one = checks.unlistenedTcpPorts().size() + checks.unlistenedUdpPorts().size() == 1;
    return QStringLiteral("Cannot serve: %1 %2 in use by another program (is a --serve already running?).")
        .arg(phrases.join(QStringLiteral(" and ")), one ? QStringLiteral("is") : QStringLiteral("are"));
}

// The ports a firewall in front of this machine must let through.
QString servedPortsLine(const CheckSession &checks)
{
    const QString description = checks.descriptionPort() == 0
        ? QString()
        : QStringLiteral(", %1 (device description)").arg(checks.descriptionPort());
    return QStringLiteral("Listening on TCP ports %1 (test service)%2 and UDP ports %3 (echo), %4 (SSDP, group %5)")
        .arg(portNumbers(ServiceProtocol::ports), description)
        .arg(UdpServers::echoPort)
        .arg(SsdpProtocol::port)
        .arg(SsdpProtocol::group.toString());
}

// Where Prometheus finds the endpoint.
QString metricsLine(const CommandLine::Metrics &metrics)
{
    const QString base = QStringLiteral("http://%1:%2").arg(metrics.address.toString()).arg(metrics.port);
    return QStringLiteral("Metrics on %1%2, probes on %1%3?target=ADDRESS")
        .arg(base, QLatin1String(MetricsEndpoint::metricsPath), QLatin1String(MetricsEndpoint::probePath));
}
}

int runServe(QCoreApplication &app, const CommandLine &line)
{
    ProgramSession session(app);
    CheckSession checks(session.logFolder().path(), line.settings);
    const QString taken = takenPortsSentence(checks);
    if (!taken.isEmpty()) {
        QTextStream(stderr) << taken << Qt::endl;
        session.stopLogging();
        return CommandLine::portTaken;
    }
    std::unique_ptr<MetricsEndpoint> metrics;
    if (line.metrics.port != 0) {
        metrics = std::make_unique<MetricsEndpoint>(checks, line.metrics.targets, &localIpv4Networks);
        if (!metrics->listen(line.metrics.address, line.metrics.port)) {
            QTextStream(stderr) << QStringLiteral("Cannot serve metrics on %1 TCP port %2: %3")
                                       .arg(line.metrics.address.toString())
                                       .arg(line.metrics.port)
                                       .arg(metrics->errorString())
                                << Qt::endl;
            session.stopLogging();
            return CommandLine::portTaken;
        }
    }

    QTextStream out(stdout);
    out << "Serving the WiFi Test Tool's tests; log files in " << session.logFolder().path() << Qt::endl;
    out << servedPortsLine(checks) << Qt::endl;
    if (metrics)
        out << metricsLine(line.metrics) << Qt::endl;
    ServedTestLines lines;
    QObject::connect(&checks, &CheckSession::testServed, &lines, &ServedTestLines::show);

    const int exitCode = app.exec();
    session.stopLogging();
    return exitCode;
}

int runCheck(QCoreApplication &app, const CommandLine &line, const CheckReport::ChartWriter &chart)
{
    ProgramSession session(app, ProgramSession::EndRequest::LeaveToCaller);
    CheckSession checks(session.logFolder().path(), line.settings);
    checks.setChartWriter(chart);
    tellListeningFailures(checks);

    checks.sequence().setQuick(line.quick);
    ConsoleCheck console(checks, line.json);
    QObject::connect(&console, &ConsoleCheck::finished, &app, &QCoreApplication::exit);
    QObject::connect(&session.endRequests(), &TerminationSignals::received, &console, &ConsoleCheck::interrupt);
    console.start(line.peer);

    const int exitCode = app.exec();
    session.stopLogging();
    return exitCode;
}

int runDiscover(QCoreApplication &app, const CommandLine &line)
{
    ProgramSession session(app);
    PeerDiscovery discovery;
    QObject::connect(&discovery, &PeerDiscovery::finished, &app, [&app] { app.exit(0); });
    discovery.start();
    app.exec();
    session.stopLogging();

    const QList<PeerDiscovery::Instance> instances = discovery.instances();
    if (line.json)
        QTextStream(stdout) << PeerDiscovery::json(instances);
    else if (instances.isEmpty())
        QTextStream(stderr) << "No instance of the WiFi Test Tool found on this machine's networks." << Qt::endl;
    else
        QTextStream(stdout) << PeerDiscovery::text(instances);
    return instances.isEmpty() ? 1 : 0;
}
