#include "CommandLine.h"

#include <QTest>

// The program's options, as a table of command lines.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void helpListsTheOptions();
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
    QTest::newRow("help") << QStringList{"--help"} << Mode::Help << QString() << false;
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
    QCOMPARE(line.peer.toString(), peer);
    QCOMPARE(line.json, json);
    if (mode == CommandLine::Mode::Invalid)
        QVERIFY(line.text.contains(QStringLiteral("--check <address>")));
}

void TestCommandLine::helpListsTheOptions()
{
    const CommandLine line = CommandLine::parse({"DorselDiagnosisTool", "--help"});
    for (const char *option : {"--serve", "--check <address>", "--json", "--help", "--version"})
        QVERIFY2(line.text.contains(QLatin1String(option)), option);
    QVERIFY(CommandLine::parse({"DorselDiagnosisTool", "--version"}).text.contains(QStringLiteral("1.0.0.6")));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
