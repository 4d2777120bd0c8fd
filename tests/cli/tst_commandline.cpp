#include "cli/CommandLine.h"

#include <QTest>

// The program's options, as a table of command lines.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void helpListsTheOptions();
    void badUsage_data();
    void badUsage();
    void quickOption_data();
    void quickOption();
    void metrics_data();
    void metrics();
    void settings_data();
    void settings();
};

Q_DECLARE_METATYPE(CommandLine::Mode)

void TestCommandLine::parse_data()
{
    using Mode = CommandLine::Mode;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("json");

    QTest::newRow("none: the window") << QStringList{} << Mode::Window << QString() << false;
    QTest::newRow("serve") << QStringList{"--serve"} << Mode::Serve << QString() << false;
    QTest::newRow("check") << QStringList{"--check", "192.0.2.2"} << Mode::Check << "192.0.2.2" << false;
    QTest::newRow("check=, json") << QStringList{"--check=192.0.2.2", "--json"} << Mode::Check << "192.0.2.2" << true;
    QTest::newRow("discover") << QStringList{"--discover"} << Mode::Discover << QString() << false;
    QTest::newRow("discover, json") << QStringList{"--discover", "--json"} << Mode::Discover << QString() << true;
    QTest::newRow("discover and check") << QStringList{"--discover", "--check", "192.0.2.2"} << Mode::Invalid
                                        << QString() << false;
    QTest::newRow("discover and serve") << QStringList{"--serve", "--discover"} << Mode::Invalid << QString() << false;
    QTest::newRow("help") << QStringList{"--help"} << Mode::Help << QString() << false;
    QTest::newRow("-h") << QStringList{"-h"} << Mode::Help << QString() << false;
    QTest::newRow("help-all") << QStringList{"--help-all"} << Mode::Help << QString() << false;
    QTest::newRow("version") << QStringList{"--version"} << Mode::Version << QString() << false;
    QTest::newRow("check without address") << QStringList{"--check"} << Mode::Invalid << QString() << false;
    QTest::newRow("three groups") << QStringList{"--check", "192.0.2"} << Mode::Invalid << QString() << false;
    QTest::newRow("a name") << QStringList{"--check", "peer.example"} << Mode::Invalid << QString() << false;
    QTest::newRow("IPv6") << QStringList{"--check", "2001:db8::1"} << Mode::Invalid << QString() << false;
    QTest::newRow("group too big") << QStringList{"--check", "192.0.2.256"} << Mode::Invalid << QString() << false;
    QTest::newRow("serve and check") << QStringList{"--serve", "--check", "192.0.2.2"} << Mode::Invalid << QString()
                                     << false;
    QTest::newRow("json alone") << QStringList{"--json"} << Mode::Invalid << QString() << false;
    QTest::newRow("unknown option") << QStringList{"--fast"} << Mode::Invalid << QString() << false;
    QTest::newRow("stray argument") << QStringList{"192.0.2.2"} << Mode::Invalid << QString() << false;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Mode, mode);
    QFETCH(QString, peer);
    QFETCH(bool, json);

    const CommandLine line = CommandLine::parse(QStringList{"DorselDiagnosisTool"} + arguments);
    QCOMPARE(line.mode, mode);
    QCOMPARE(line.peer.address.toString(), peer);
    QCOMPARE(line.json, json);
}

void TestCommandLine::helpListsTheOptions()
{
    // Started by its full path, the program calls itself by its file name.
    const CommandLine line = CommandLine::parse({"/usr/bin/DorselDiagnosisTool", "--help"});
    QVERIFY2(line.text.startsWith(QStringLiteral("Usage: DorselDiagnosisTool [options]\n")), qPrintable(line.text));
    for (const char *option : {"--serve", "--check <address>", "--discover", "--json", "--help", "--help-all", "--version",
                               "--metrics <port>", "--metrics-address <address>", "--metrics-allow <networks>",
                               "--length <seconds>", "--as-older-version"})
        QVERIFY2(line.text.contains(QLatin1String(option)), option);
    // How long a check takes, told before one is started.
    QVERIFY2(line.text.simplified().contains(QStringLiteral("a check takes up to about 2 minutes")), qPrintable(line.text));
    QCOMPARE(CommandLine::parse({"DorselDiagnosisTool", "--help-all"}).text,
             CommandLine::parse({"DorselDiagnosisTool", "--help"}).text);
    QCOMPARE(CommandLine::parse({"DorselDiagnosisTool", "--version"}).text, QStringLiteral("DorselDiagnosisTool " DORSEL_PROJECT_VERSION "\n"));
}

// Bad usage: a line naming the fault and a line pointing to --help, never
// the whole help.
void TestCommandLine::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fault");

    QTest::newRow("unknown option") << QStringList{"--fast"} << "Unknown option 'fast'.";
    QTest::newRow("missing value") << QStringList{"--check"} << "Missing value after '--check'.";
    QTest::newRow("bad address") << QStringList{"--check", "192.0.2"} << "Invalid IP address: 192.0.2";
    QTest::newRow("stray argument") << QStringList{"192.0.2.2"} << "Unexpected argument: 192.0.2.2";
    QTest::newRow("serve and check") << QStringList{"--serve", "--check", "192.0.2.2"}
                                     << "--serve and --check exclude each other.";
    QTest::newRow("serve and discover") << QStringList{"--serve", "--discover"}
                                        << "--serve, --check and --discover exclude each other.";
    QTest::newRow("json alone") << QStringList{"--json"} << "--json goes with --check or --discover.";
    QTest::newRow("quick alone") << QStringList{"--quick"} << "--quick goes with --check.";
    QTest::newRow("quick with serve") << QStringList{"--serve", "--quick"} << "--quick goes with --check.";
    // One check at a time: a second address is not silently taken instead.
    QTest::newRow("two checks") << QStringList{"--check", "192.0.2.2", "--check", "192.0.2.3"}
                                << "--check takes one address.";
    QTest::newRow("the same check twice") << QStringList{"--check", "192.0.2.2", "--check=192.0.2.2"}
                                          << "--check takes one address.";
    QTest::newRow("IPv6") << QStringList{"--check", "::1"} << "::1: IPv4 addresses only!";
    QTest::newRow("metrics without serve") << QStringList{"--metrics", "9559"} << "--metrics goes with --serve.";
    QTest::newRow("metrics with check") << QStringList{"--check", "192.0.2.2", "--metrics", "9559"}
                                        << "--metrics goes with --serve.";
    QTest::newRow("metrics address alone") << QStringList{"--serve", "--metrics-address", "0.0.0.0"}
                                           << "--metrics-address and --metrics-allow go with --metrics.";
    QTest::newRow("metrics port zero") << QStringList{"--serve", "--metrics", "0"} << "Invalid port for --metrics: 0";
    QTest::newRow("metrics port too big") << QStringList{"--serve", "--metrics", "65536"}
                                          << "Invalid port for --metrics: 65536";
    QTest::newRow("metrics port a name") << QStringList{"--serve", "--metrics", "http"}
                                         << "Invalid port for --metrics: http";
    QTest::newRow("metrics address a name")
        << QStringList{"--serve", "--metrics", "9559", "--metrics-address", "localhost"}
        << "Invalid IP address for --metrics-address: localhost";
    QTest::newRow("metrics networks malformed")
        << QStringList{"--serve", "--metrics", "9559", "--metrics-allow", "10.0.0.0/40"}
        << "Invalid networks for --metrics-allow: 10.0.0.0/40";
    QTest::newRow("length too short") << QStringList{"--check", "192.0.2.2", "--length", "1"}
                                      << "Invalid length for --length: 1";
    QTest::newRow("length beyond the full one") << QStringList{"--length", "41"} << "Invalid length for --length: 41";
    QTest::newRow("length a word") << QStringList{"--serve", "--length", "long"} << "Invalid length for --length: long";
    QTest::newRow("length with discover") << QStringList{"--discover", "--length", "10"}
                                          << "--length and --as-older-version do not go with --discover.";
}

void TestCommandLine::badUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fault);

    const CommandLine line = CommandLine::parse(QStringList{"/opt/x/DorselDiagnosisTool"} + arguments);
    QCOMPARE(line.mode, CommandLine::Mode::Invalid);
    QCOMPARE(line.text, "DorselDiagnosisTool: " + fault
                            + "\nTry 'DorselDiagnosisTool --help' for more information.\n");
}

// --quick goes with --check only: each direction measured until steady.
void TestCommandLine::quickOption_data()
{
    using Mode = CommandLine::Mode;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("quick");
    QTest::newRow("check: the full measurement") << QStringList{"--check", "192.0.2.2"} << Mode::Check << false;
    QTest::newRow("check, quick") << QStringList{"--check", "192.0.2.2", "--quick"} << Mode::Check << true;
    QTest::newRow("quick first, with json") << QStringList{"--quick", "--json", "--check=192.0.2.2"} << Mode::Check << true;
    QTest::newRow("discover, quick") << QStringList{"--discover", "--quick"} << Mode::Invalid << false;
}

void TestCommandLine::quickOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Mode, mode);
    QFETCH(bool, quick);
    const CommandLine line = CommandLine::parse(QStringList{"DorselDiagnosisTool"} + arguments);
    QCOMPARE(line.mode, mode);
    QCOMPARE(line.quick, quick);
    QVERIFY(CommandLine::parse({"DorselDiagnosisTool", "--help"}).text.contains(QStringLiteral("--quick")));
}

// --serve's metrics endpoint: off unless asked for, on loopback unless
// told otherwise, probing the directly connected networks unless a list
// is given.
void TestCommandLine::metrics_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("networks");

    QTest::newRow("serve alone: off") << QStringList{"--serve"} << 0 << "127.0.0.1" << QString();
    QTest::newRow("a port: loopback") << QStringList{"--serve", "--metrics", "9559"} << 9559 << "127.0.0.1" << QString();
    QTest::newRow("every address") << QStringList{"--serve", "--metrics=9559", "--metrics-address", "0.0.0.0"} << 9559
                                   << "0.0.0.0" << QString();
    QTest::newRow("one address, allowed networks")
        << QStringList{"--serve", "--metrics", "1", "--metrics-address", "192.0.2.1", "--metrics-allow",
                       "10.1.0.0/16,192.0.2.7"}
        << 1 << "192.0.2.1" << "10.1.0.0/16 192.0.2.7/32";
}

void TestCommandLine::metrics()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    QFETCH(QString, address);
    QFETCH(QString, networks);

    const CommandLine line = CommandLine::parse(QStringList{"DorselDiagnosisTool"} + arguments);
    QCOMPARE(line.mode, CommandLine::Mode::Serve);
    QCOMPARE(int(line.metrics.port), port);
    QCOMPARE(line.metrics.address.toString(), address);
    QStringList listed;
    for (const TargetNetworks::Network &network : line.metrics.targets.networks())
        listed.append(network.first.toString() + QLatin1Char('/') + QString::number(network.second));
    QCOMPARE(listed.join(QLatin1Char(' ')), networks);
}

// What the services run with, in every mode that runs them.
void TestCommandLine::settings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("offersNewerTests");

    QTest::newRow("window, as it comes") << QStringList{} << 40 << true;
    QTest::newRow("window, shorter") << QStringList{"--length", "10"} << 10 << true;
    QTest::newRow("check, shortest") << QStringList{"--check", "192.0.2.2", "--length=2"} << 2 << true;
    QTest::newRow("serve as an older version") << QStringList{"--serve", "--as-older-version"} << 40 << false;
}

void TestCommandLine::settings()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, seconds);
    QFETCH(bool, offersNewerTests);

    const CommandLine line = CommandLine::parse(QStringList{"DorselDiagnosisTool"} + arguments);
    QVERIFY2(line.mode != CommandLine::Mode::Invalid, qPrintable(line.text));
    QCOMPARE(line.settings.measurementSeconds, seconds);
    QCOMPARE(line.settings.offersNewerTests, offersNewerTests);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
