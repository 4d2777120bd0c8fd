#include "bandwidth/UdpBandwidthServer.h"
#include "wire/ServiceProtocol.h"

#include <QStringList>
#include <QTest>

// The commands the UDP bandwidth server takes from one read of its command
// connection, as a table of reads.
class TestUdpBandwidthCommands : public QObject
{
    Q_OBJECT

private slots:
    void commandsIn_data();
    void commandsIn();
};

namespace {
QByteArray report(qint32 bytes)
{
    return QByteArray("Current UDP bandwidth", 21) + '\0' + ServiceProtocol::bigEndian(bytes);
}

const QByteArray stop = QByteArray("Stop UDP bandwidth test") + '\0';

QString described(const QList<UdpBandwidthServer::Command> &commands)
{
    using Kind = UdpBandwidthServer::CommandKind;
    QStringList parts;
    for (const UdpBandwidthServer::Command &c : commands) {
        switch (c.kind) {
        case Kind::Report:
            parts << QStringLiteral("report %1").arg(c.request.argument);
            break;
        case Kind::Stop:
            parts << QStringLiteral("stop");
            break;
        case Kind::Hold:
            parts << QStringLiteral("hold %1").arg(c.request.argument);
            break;
        case Kind::Unknown:
            parts << QStringLiteral("unknown ") + QString::fromLatin1(c.request.word);
            break;
        case Kind::Unparsable:
            parts << QStringLiteral("unparsable");
            break;
        }
    }
    return parts.join(QStringLiteral(", "));
}
} // namespace

void TestUdpBandwidthCommands::commandsIn_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QString>("commands");

    QTest::newRow("a report") << report(1000) << "report 1000";
    QTest::newRow("the stop as clients send it") << stop << "stop";
    QTest::newRow("the stop with an argument") << stop + ServiceProtocol::bigEndian(0) << "stop";
    QTest::newRow("two seconds' reports in one read") << report(1000) + report(2000) << "report 1000, report 2000";
    QTest::newRow("the last report and the stop") << report(1000) + stop << "report 1000, stop";
    QTest::newRow("a report and the start of the next") << report(1000) + "Curr" << "report 1000, unparsable";
    QTest::newRow("a report cut short") << QByteArray("Current UDP bandwidth") + '\0' + '\1' << "report 0";
    QTest::newRow("no 0x00") << QByteArray("Current UDP bandwidth") << "unparsable";
    QTest::newRow("nothing") << QByteArray() << "unparsable";
    // A checker of this version holds the rate for a few seconds, then
    // hands it back, each right after a report.
    const QByteArray hold = QByteArray("Hold UDP bandwidth rate") + '\0';
    QTest::newRow("a report and a hold") << report(1000) + hold + ServiceProtocol::bigEndian(3500000)
                                         << "report 1000, hold 3500000";
    QTest::newRow("a report and the release") << report(1000) + hold + ServiceProtocol::bigEndian(0)
                                              << "report 1000, hold 0";
    QTest::newRow("another word, then a report")
        << QByteArray("Hello") + '\0' + ServiceProtocol::bigEndian(7) + report(1000) << "unknown Hello, report 1000";
}

void TestUdpBandwidthCommands::commandsIn()
{
    QFETCH(QByteArray, read);
    QFETCH(QString, commands);

    QCOMPARE(described(UdpBandwidthServer::commandsIn(read)), commands);
}

QTEST_GUILESS_MAIN(TestUdpBandwidthCommands)
#include "tst_udpbandwidthcommands.moc"
