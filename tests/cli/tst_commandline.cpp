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
    for (const char *option : {"--serve", "--check <address>", "--discover", "--json", "--help", "--help-all", "--version"})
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
    // One check at a time: a second address is not silently taken instead.
    QTest::newRow("two checks") << QStringList{"--check", "192.0.2.2", "--check", "192.0.2.3"}
                                << "--check takes one address.";
    QTest::newRow("the same check twice") << QStringList{"--check", "192.0.2.2", "--check=192.0.2.2"}
                                          << "--check takes one address.";
    QTest::newRow("IPv6") << QStringList{"--check", "::1"} << "::1: IPv4 addresses only!";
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

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
