#include "CommandLine.h"

#include "PeerAddress.h"
#include "ProgramVersion.h"

#include <QCommandLineParser>

namespace {
QString usage(QCommandLineParser &parser)
{
    return parser.helpText();
}
}

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "WiFi Test Tool: checks the network path to another machine that runs this program.\n"
        "Without options the window opens."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption serve(QStringLiteral("serve"),
                                   QStringLiteral("Serve every test to peers, without a window (ends on SIGTERM or SIGINT)."));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Check the path to the peer at <address> without a window. "
                                                  "Exit status 0 when every stage passed, 1 when one failed, "
                                                  "2 for bad usage."),
                                   QStringLiteral("address"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("With --check: print the report as JSON instead of text."));
    parser.addOptions({serve, check, json});

    CommandLine result;
    auto invalid = [&](const QString &message) {
        result.mode = Mode::Invalid;
        result.text = message + QStringLiteral("\n\n") + usage(parser);
        return result;
    };

    if (!parser.parse(arguments))
        return invalid(parser.errorText());
    if (parser.isSet(help)) {
        result.mode = Mode::Help;
        result.text = usage(parser);
        return result;
    }
    if (parser.isSet(version)) {
        result.mode = Mode::Version;
        result.text = QStringLiteral("DorselDiagnosisTool %1\n").arg(QLatin1String(ProgramVersion::text));
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return invalid(QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first());
    if (parser.isSet(serve) && parser.isSet(check))
        return invalid(QStringLiteral("--serve and --check exclude each other."));
    if (parser.isSet(json) && !parser.isSet(check))
        return invalid(QStringLiteral("--json goes with --check."));

    if (parser.isSet(serve)) {
        result.mode = Mode::Serve;
    } else if (parser.isSet(check)) {
        const QString address = parser.value(check);
        // IPv4 in dotted form only: what the peer's services listen on.
        const QHostAddress peer = PeerAddress::parse(address);
        if (peer.isNull())
            return invalid(QStringLiteral("Invalid IP address: ") + address);
        result.mode = Mode::Check;
        result.peer = peer;
        result.json = parser.isSet(json);
    }
    return result;
}
