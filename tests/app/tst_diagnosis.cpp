#include "CheckReport.h"
#include "Diagnosis.h"

#include <QTest>

Q_DECLARE_METATYPE(CheckReport)

// The diagnosis rules as one table: a finished check, described by its
// results, and the findings it must give.
class TestDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void findings_data();
    void findings();
    void textsNameTheDetails();
};

namespace {
using Outcome = CheckReport::Outcome;
using Measurement = BandwidthResult::Outcome;
const double mbit = 1048576.0;

// A check where everything passed at a good rate without loss.
CheckReport healthy()
{
    CheckReport r;
    r.peer = QStringLiteral("192.0.2.2");
    r.upnp.outcome = Outcome::Passed;
    r.ports.outcome = Outcome::Passed;
    r.bandwidthStage.outcome = Outcome::Passed;
    r.mSearchReceived = r.notifyReceived = true;
    r.bandwidth.outcome = Measurement::Measured;
    r.bandwidth.bitsPerSec = 50 * mbit;
    r.bandwidth.figures.datagramsExpected = r.bandwidth.figures.datagramsReceived = 1000;
    return r;
}

CheckReport upnp(bool mSearch, bool notify, CheckReport r = healthy())
{
    r.upnp.outcome = Outcome::Failed;
    r.mSearchReceived = mSearch;
    r.notifyReceived = notify;
    return r;
}

CheckReport ports(QList<int> tcp, QList<int> udp, CheckReport r = healthy())
{
    r.ports.outcome = Outcome::Failed;
    r.tcpFailedPorts = tcp;
    r.udpFailedPorts = udp;
    return r;
}

CheckReport measurement(Measurement m, CheckReport r = healthy())
{
    r.bandwidthStage.outcome = Outcome::Failed;
    r.bandwidth.outcome = m;
    return r;
}

CheckReport rate(double bitsPerSec, qint64 lost, CheckReport r = healthy())
{
    r.bandwidth.bitsPerSec = bitsPerSec;
    BandwidthFigures &f = r.bandwidth.figures;
    f.datagramsLost = lost;
    f.datagramsReceived = f.datagramsExpected - lost;
    return r;
}

CheckReport endedEarly(BandwidthFigures::EarlyEnd why, qint64 bytes)
{
    CheckReport r = measurement(Measurement::Failed);
    r.bandwidth.figures.earlyEnd = why;
    r.bandwidth.figures.totalBytes = bytes;
    return r;
}

const QList<int> allTcp{8557, 8558, 9527, 9528};
const QList<int> udp{6970};
}

void TestDiagnosis::findings_data()
{
    QTest::addColumn<CheckReport>("report");
    QTest::addColumn<QStringList>("expected");
    using L = QStringList;

    QTest::newRow("all passed") << healthy() << L{};
    QTest::newRow("nothing run yet") << CheckReport() << L{};
    QTest::newRow("network changed") << [] { CheckReport r; r.upnp.outcome = Outcome::Stopped; return r; }()
                                     << L{"network-changed"};
    // UPnP
    QTest::newRow("multicast both ways, ports fine") << upnp(false, false) << L{"multicast-blocked"};
    QTest::newRow("only the search unanswered") << upnp(false, true) << L{"peer-drops-ssdp"};
    QTest::newRow("only the announcements missing") << upnp(true, false) << L{"local-drops-ssdp"};
    // Peer absent: one finding, not one per stage.
    QTest::newRow("peer absent")
        << measurement(Measurement::NoPort, ports(allTcp, udp, upnp(false, false))) << L{"peer-unreachable"};
    // Ports
    QTest::newRow("TCP blocked, UDP fine") << measurement(Measurement::NoPort, ports(allTcp, {})) << L{"tcp-blocked"};
    QTest::newRow("two TCP ports blocked") << ports({8558, 9528}, {}) << L{"some-tcp-blocked"};
    QTest::newRow("UDP blocked") << ports({}, udp) << L{"udp-blocked"};
    QTest::newRow("TCP partly and UDP blocked") << ports({8557}, udp) << L{"some-tcp-blocked", "udp-blocked"};
    QTest::newRow("ports answer without greeting") << measurement(Measurement::NoPort) << L{"no-test-service"};
    // Bandwidth
    QTest::newRow("measurement data blocked") << measurement(Measurement::Failed) << L{"udp-data-blocked"};
    QTest::newRow("no data at the start")
        << endedEarly(BandwidthFigures::EarlyEnd::NoData, 0) << L{"udp-data-blocked"};
    // Plenty of bytes before the stop: still no rate, and not a blocked port.
    QTest::newRow("peer stopped sending")
        << endedEarly(BandwidthFigures::EarlyEnd::PeerStopped, 5000000) << L{"peer-stopped-sending"};
    QTest::newRow("slow, lossy") << rate(2 * mbit, 300) << L{"weak-radio"};
    QTest::newRow("slow, full link") << rate(2 * mbit, 200) << L{"slow-link"};
    QTest::newRow("exactly 6 Mbit is weak") << rate(6 * mbit, 0) << L{"slow-link"};
    QTest::newRow("just above 6 Mbit is not") << rate(6 * mbit + 1, 0) << L{};
    QTest::newRow("fast, lossy") << rate(50 * mbit, 250) << L{"lossy-link"};
    QTest::newRow("loss just under the mark") << rate(50 * mbit, 249) << L{};
    QTest::newRow("UPnP and UDP both failing")
        << upnp(false, false, ports({}, udp)) << L{"multicast-blocked", "udp-blocked"};
}

void TestDiagnosis::findings()
{
    QFETCH(CheckReport, report);
    QFETCH(QStringList, expected);
    QCOMPARE(Diagnosis::findings(report), expected);
    QCOMPARE(Diagnosis::explain(report).size(), expected.size());
}

void TestDiagnosis::textsNameTheDetails()
{
    const QStringList peerAbsent = Diagnosis::explain(ports(allTcp, udp));
    QCOMPARE(peerAbsent.size(), 1);
    QVERIFY(peerAbsent.first().startsWith(QStringLiteral("192.0.2.2 does not answer")));

    const QStringList twoPorts = Diagnosis::explain(ports({8558, 9528}, {}));
    QVERIFY2(twoPorts.first().contains(QStringLiteral("(8558, 9528)")), qPrintable(twoPorts.first()));

    const QStringList lossy = Diagnosis::explain(rate(2 * mbit, 325));
    QVERIFY2(lossy.first().contains(QStringLiteral("(32.5 % lost)")), qPrintable(lossy.first()));

    for (const QString &text : Diagnosis::explain(measurement(Measurement::Failed)))
        QVERIFY(!text.contains(QLatin1Char('{')));
}

QTEST_GUILESS_MAIN(TestDiagnosis)
#include "tst_diagnosis.moc"
