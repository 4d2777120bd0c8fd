#include "CommandLine.h"

#include "ProgramVersion.h"
#include "bandwidth/UdpCheckingEnd.h"
#include "check/CheckSequence.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {
const QLatin1String programName("DorselDiagnosisTool");

// The name the program was started by, as the usage line and the error
// lines show it.
QString invokedName(const QStringList &arguments)
{
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QString(programName) : name;
}

// Qt's usage line names the program by a placeholder before an
// application object exists (the help must not need one: it is read
// without a display) and by its whole path after; it gets the name here.
QString usage(const QCommandLineParser &parser, const QString &name)
{
    const QString text = parser.helpText();
    return QStringLiteral("Usage: %1 [options]").arg(name) + text.mid(text.indexOf(QLatin1Char('\n')));
}
}

CommandLine CommandLine::parse(const QStringList &arguments, NetworkLookup ownNetworks)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "WiFi Test Tool: checks the network path to another machine that runs this program.\n"
        "Without options the window opens."));
    // Qt's own help option would promise Qt's options under --help-all,
    // which this program does not take.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption helpAll(QStringLiteral("help-all"),
                                     QStringLiteral("Displays the same help: the program has no further options."));
    parser.addOptions({help, helpAll});
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption serve(QStringLiteral("serve"),
                                   QStringLiteral("Serve every test to peers, without a window (ends on SIGTERM or SIGINT). "
                                                  "Exit status 1 when a port it serves on is taken."));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Check the path to the peer at <address> without a window; a check takes up to about %1 "
                       "minutes (UPnP up to %2 s, then %3 s of measurement each way). "
                       "Exit status 0 when every stage passed, 1 when one failed, 2 for bad usage.")
            .arg(qRound(CheckSequence::longestSeconds(UdpCheckingEnd::fullSeconds) / 60.0))
            .arg(CheckSequence::notifyWaitSeconds)
            .arg(UdpCheckingEnd::fullSeconds),
        QStringLiteral("address"));
    const QCommandLineOption discover(QStringLiteral("discover"),
                                      QStringLiteral("List the machines on this machine's networks that run this program "
                                                     "(address and host name), found within a few seconds. "
                                                     "Exit status 0 when at least one was found, 1 when none."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("With --check or --discover: print the report or the list as JSON "
                                                 "instead of text."));
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("With --check: measure each direction until its rate is steady "
                                                  "(8 to 40 s) instead of 40 s each; the whole check then takes "
                                                  "about 30 s."));
    const QCommandLineOption metrics(QStringLiteral("metrics"),
                                     QStringLiteral("With --serve: answer Prometheus on TCP <port>: /metrics, this "
                                                    "instance's counters; /probe?target=ADDRESS, one check of that "
                                                    "peer as metrics."),
                                     QStringLiteral("port"));
    const QCommandLineOption metricsAddress(QStringLiteral("metrics-address"),
                                            QStringLiteral("With --metrics: listen on this IPv4 address "
                                                           "(default 127.0.0.1; 0.0.0.0 for all)."),
                                            QStringLiteral("address"));
    const QCommandLineOption metricsAllow(QStringLiteral("metrics-allow"),
                                          QStringLiteral("With --metrics: probe only targets in these networks, "
                                                         "such as 10.1.0.0/16,192.0.2.7 (default: the networks "
                                                         "this machine is directly on)."),
                                          QStringLiteral("networks"));
    const QCommandLineOption length(QStringLiteral("length"),
                                    QStringLiteral("Measure each direction of the bandwidth check for <seconds>, "
                                                   "%1 to %2 (default %2); a shorter one settles on a rougher "
                                                   "figure.")
                                        .arg(ServiceSettings::shortestSeconds)
                                        .arg(UdpCheckingEnd::fullSeconds),
                                    QStringLiteral("seconds"));
    const QCommandLineOption asOlder(QStringLiteral("as-older-version"),
                                     QStringLiteral("Serve peers as a version without the upload test does: "
                                                    "neither the upload test nor this machine's facts are "
                                                    "offered (to try a check from a newer version)."));
    parser.addOptions({serve, check, discover, json, metrics, metricsAddress, metricsAllow, length, asOlder, quick});

    const QString name = invokedName(arguments);
    CommandLine result;
    // One line that says what is wrong, one that says where to look.
    auto invalid = [&](const QString &message) {
        result.mode = Mode::Invalid;
        result.text = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(name, message);
        return result;
    };

    if (!parser.parse(arguments))
        return invalid(parser.errorText());
    if (parser.isSet(help) || parser.isSet(helpAll)) {
        result.mode = Mode::Help;
        result.text = usage(parser, name);
        return result;
    }
    if (parser.isSet(version)) {
        result.mode = Mode::Version;
        result.text = QStringLiteral("%1 %2\n").arg(programName, QLatin1String(ProgramVersion::text));
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return invalid(QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first());
    if (int(parser.isSet(serve)) + int(parser.isSet(check)) + int(parser.isSet(discover)) > 1)
        return invalid(parser.isSet(discover) ? QStringLiteral("--serve, --check and --discover exclude each other.")
                                              : QStringLiteral("--serve and --check exclude each other."));
    if (parser.isSet(json) && !parser.isSet(check) && !parser.isSet(discover))
        return invalid(QStringLiteral("--json goes with --check or --discover."));
    if (parser.isSet(quick) && !parser.isSet(check))
        return invalid(QStringLiteral("--quick goes with --check."));

    const bool metricsOptions = parser.isSet(metricsAddress) || parser.isSet(metricsAllow);
    if (parser.isSet(metrics) && !parser.isSet(serve))
        return invalid(QStringLiteral("--metrics goes with --serve."));
    if (metricsOptions && !parser.isSet(metrics))
        return invalid(QStringLiteral("--metrics-address and --metrics-allow go with --metrics."));

    if (parser.isSet(discover) && (parser.isSet(length) || parser.isSet(asOlder)))
        return invalid(QStringLiteral("--length and --as-older-version do not go with --discover."));
    if (parser.isSet(length)) {
        bool isNumber = false;
        const int seconds = parser.value(length).toInt(&isNumber);
        if (!isNumber || seconds < ServiceSettings::shortestSeconds || seconds > UdpCheckingEnd::fullSeconds)
            return invalid(QStringLiteral("Invalid length for --length: ") + parser.value(length));
        result.settings.measurementSeconds = seconds;
    }
    result.settings.offersNewerTests = !parser.isSet(asOlder);

    if (parser.isSet(serve)) {
        result.mode = Mode::Serve;
        if (parser.isSet(metrics)) {
            bool isNumber = false;
            const uint port = parser.value(metrics).toUInt(&isNumber);
            if (!isNumber || port == 0 || port > 65535)
                return invalid(QStringLiteral("Invalid port for --metrics: ") + parser.value(metrics));
            result.metrics.port = quint16(port);
        }
        if (parser.isSet(metricsAddress)) {
            const QString text = parser.value(metricsAddress);
            // 0.0.0.0 reads as the any-address, every address of the machine.
            result.metrics.address = PeerAddress::parse(text);
            if (result.metrics.address.isNull())
                return invalid(QStringLiteral("Invalid IP address for --metrics-address: ") + text);
        }
        if (parser.isSet(metricsAllow)) {
            const std::optional<TargetNetworks> targets = TargetNetworks::parse(parser.value(metricsAllow));
            if (!targets)
                return invalid(QStringLiteral("Invalid networks for --metrics-allow: ") + parser.value(metricsAllow));
            result.metrics.targets = *targets;
        }
    } else if (parser.isSet(discover)) {
        result.mode = Mode::Discover;
        result.json = parser.isSet(json);
    } else if (parser.isSet(check)) {
        if (parser.values(check).size() > 1)
            return invalid(QStringLiteral("--check takes one address."));
        const QString address = parser.value(check);
        // Read as the window reads its field; without a lookup, as if on
        // any network.
        result.peer = PeerAddress::check(address, [ownNetworks] {
            return ownNetworks ? ownNetworks() : QList{QNetworkAddressEntry()};
        });
        // IPv4 in dotted form only: what the peer's services listen on.
        if (result.peer.refusal == PeerAddress::Refusal::InvalidAddress)
            return invalid(QStringLiteral("Invalid IP address: ") + address);
        if (result.peer.refusal != PeerAddress::Refusal::None)
            return invalid(address + QStringLiteral(": ") + PeerAddress::refusalText(result.peer.refusal));
        result.mode = Mode::Check;
        result.json = parser.isSet(json);
        result.quick = parser.isSet(quick);
    }
    return result;
}
