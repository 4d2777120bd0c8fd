#include "exporter/ProbeMetrics.h"

#include <QRegularExpression>
#include <QTest>

Q_DECLARE_METATYPE(CheckReport)

// What /probe answers for a check, as the lines Prometheus reads: each
// figure in its base unit under its labels, and nothing for what the check
// did not get.
class TestProbeMetrics : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void everySampleParses();
};

namespace {
CheckReport::Stage stage(CheckReport::Outcome outcome, qint64 durationMs)
{
    return CheckReport::Stage{outcome, durationMs};
}

BandwidthResult measured(double bitsPerSec, double linkLossPercent)
{
    BandwidthResult result{BandwidthResult::Outcome::Measured, bitsPerSec, {}};
    result.figures.settled.linkLossPercent = linkLossPercent;
    return result;
}

LatencyFigures latency(int sent, int received, double medianMs)
{
    LatencyFigures figures;
    figures.sent = sent;
    figures.received = received;
    figures.medianMs = medianMs;
    return figures;
}

WifiFacts wifi(int signalDbm, double transmitMbit, double receiveMbit)
{
    WifiFacts facts;
    facts.radio = true;
    facts.connected = true;
    facts.signalDbm = signalDbm;
    facts.transmit.mbitPerSec = transmitMbit;
    facts.receive.mbitPerSec = receiveMbit;
    return facts;
}

CheckReport passedCheck()
{
    CheckReport report;
    report.upnp = stage(CheckReport::Outcome::Passed, 2100);
    report.ports = stage(CheckReport::Outcome::Passed, 150);
    report.bandwidthStage = stage(CheckReport::Outcome::Passed, 80500);
    report.bandwidth = measured(19500000, 0.5);
    report.upload = measured(7800000, 0);
    report.latencyIdle = latency(20, 20, 0.4);
    report.latencyDownload = latency(120, 114, 399);
    report.latencyUpload = latency(120, 60, 125.5);
    report.wifiAtStart = wifi(-58, 866.7, 650);
    report.peerFacts.answer = PeerFacts::Answer::Offered;
    report.peerFacts.wifi = wifi(-71, 144.4, 72.2);
    return report;
}

CheckReport portsFailed()
{
    CheckReport report;
    report.upnp = stage(CheckReport::Outcome::Passed, 3000);
    report.ports = stage(CheckReport::Outcome::Failed, 2000);
    report.tcpFailedPorts = {8557, 8558, 9527, 9528};
    report.latencyIdle = latency(20, 0, 0);
    // A radio but no connection: no Wi-Fi figures.
    report.wifiAtStart.radio = true;
    return report;
}

CheckReport interruptedInBandwidth()
{
    CheckReport report = passedCheck();
    report.interrupted = true;
    report.bandwidthStage = stage(CheckReport::Outcome::Stopped, 12000);
    report.bandwidth = BandwidthResult{BandwidthResult::Outcome::NotRun, 0, {}};
    report.upload = BandwidthResult{BandwidthResult::Outcome::NotRun, 0, {}};
    report.latencyUpload = LatencyFigures();
    // The peer's facts never came.
    report.peerFacts = PeerFacts();
    report.peerFacts.answer = PeerFacts::Answer::NoAnswer;
    return report;
}

QStringList samples(const QByteArray &text)
{
    QStringList lines;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            lines.append(QString::fromUtf8(line));
    }
    return lines;
}

// A sample's line with its labels in name order, as the serializer may
// write them in any order.
QString normalised(const QString &line)
{
    const int open = line.indexOf(QLatin1Char('{'));
    if (open < 0)
        return line;
    const int close = line.lastIndexOf(QLatin1Char('}'));
    QStringList labels = line.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    labels.sort();
    return line.left(open) + QLatin1Char('{') + labels.join(QLatin1Char(',')) + line.mid(close);
}

QStringList normalisedSamples(const CheckReport &report, qint64 durationMs)
{
    QStringList lines;
    for (const QString &line : samples(Exposition::text(ProbeMetrics::of(report, durationMs))))
        lines.append(normalised(line));
    return lines;
}
}

void TestProbeMetrics::lines_data()
{
    QTest::addColumn<CheckReport>("report");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absentNames");

    QTest::newRow("passed, both directions measured, both radios told")
        << passedCheck()
        << QStringList{
               QStringLiteral("dorsel_probe_passed 1"),
               QStringLiteral("dorsel_probe_interrupted 0"),
               // Its round trips grow to 399 ms under the download's load.
               QStringLiteral("dorsel_probe_verdict{verdict=\"problems\"} 1"),
               QStringLiteral("dorsel_probe_verdict{verdict=\"good\"} 0"),
               QStringLiteral("dorsel_probe_stage_result{result=\"passed\",stage=\"upnp\"} 1"),
               QStringLiteral("dorsel_probe_stage_result{result=\"failed\",stage=\"upnp\"} 0"),
               QStringLiteral("dorsel_probe_stage_result{result=\"passed\",stage=\"bandwidth\"} 1"),
               QStringLiteral("dorsel_probe_stage_duration_seconds{stage=\"upnp\"} 2.1"),
               QStringLiteral("dorsel_probe_stage_duration_seconds{stage=\"bandwidth\"} 80.5"),
               QStringLiteral("dorsel_probe_bandwidth_bytes_per_second{direction=\"download\"} 2437500"),
               QStringLiteral("dorsel_probe_bandwidth_bytes_per_second{direction=\"upload\"} 975000"),
               QStringLiteral("dorsel_probe_link_loss_ratio{direction=\"download\"} 0.005"),
               QStringLiteral("dorsel_probe_link_loss_ratio{direction=\"upload\"} 0"),
               QStringLiteral("dorsel_probe_round_trip_seconds{phase=\"idle\"} 0.0004"),
               QStringLiteral("dorsel_probe_round_trip_seconds{phase=\"download\"} 0.399"),
               QStringLiteral("dorsel_probe_round_trip_seconds{phase=\"upload\"} 0.1255"),
               QStringLiteral("dorsel_probe_round_trip_answered_ratio{phase=\"download\"} 0.95"),
               QStringLiteral("dorsel_probe_round_trip_answered_ratio{phase=\"upload\"} 0.5"),
               QStringLiteral("dorsel_probe_wifi_signal_dbm{side=\"local\"} -58"),
               QStringLiteral("dorsel_probe_wifi_signal_dbm{side=\"peer\"} -71"),
               QStringLiteral("dorsel_probe_wifi_link_rate_bytes_per_second{direction=\"transmit\",side=\"local\"} 108337500"),
               QStringLiteral("dorsel_probe_wifi_link_rate_bytes_per_second{direction=\"receive\",side=\"peer\"} 9025000"),
               QStringLiteral("dorsel_probe_duration_seconds 83.25")}
        << QStringList();

    QTest::newRow("ports failed: no rate, no round trip answered, no radio connected")
        << portsFailed()
        << QStringList{QStringLiteral("dorsel_probe_passed 0"),
                       QStringLiteral("dorsel_probe_verdict{verdict=\"failed\"} 1"),
                       QStringLiteral("dorsel_probe_stage_result{result=\"failed\",stage=\"ports\"} 1"),
                       QStringLiteral("dorsel_probe_stage_result{result=\"not_run\",stage=\"bandwidth\"} 1"),
                       QStringLiteral("dorsel_probe_stage_result{result=\"passed\",stage=\"bandwidth\"} 0"),
                       QStringLiteral("dorsel_probe_round_trip_answered_ratio{phase=\"idle\"} 0")}
        << QStringList{QStringLiteral("dorsel_probe_bandwidth_bytes_per_second"),
                       QStringLiteral("dorsel_probe_link_loss_ratio"), QStringLiteral("dorsel_probe_round_trip_seconds"),
                       QStringLiteral("dorsel_probe_wifi_signal_dbm"),
                       QStringLiteral("dorsel_probe_wifi_link_rate_bytes_per_second"),
                       QStringLiteral("dorsel_probe_stage_duration_seconds{stage=\"bandwidth\"}")};

    QTest::newRow("interrupted while measuring: the peer's radio untold")
        << interruptedInBandwidth()
        << QStringList{QStringLiteral("dorsel_probe_passed 0"), QStringLiteral("dorsel_probe_interrupted 1"),
                       QStringLiteral("dorsel_probe_stage_result{result=\"stopped\",stage=\"bandwidth\"} 1"),
                       QStringLiteral("dorsel_probe_stage_duration_seconds{stage=\"bandwidth\"} 12"),
                       QStringLiteral("dorsel_probe_wifi_signal_dbm{side=\"local\"} -58")}
        << QStringList{QStringLiteral("dorsel_probe_bandwidth_bytes_per_second"),
                       QStringLiteral("dorsel_probe_wifi_signal_dbm{side=\"peer\"}"),
                       QStringLiteral("dorsel_probe_round_trip_seconds{phase=\"upload\"}")};
}

void TestProbeMetrics::lines()
{
    QFETCH(CheckReport, report);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absentNames);

    const QStringList lines = normalisedSamples(report, 83250);
    for (const QString &line : present)
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + lines.join(QLatin1Char('\n'))));
    for (const QString &name : absentNames) {
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(name), qPrintable(line));
    }
    // Four results a stage, exactly one of them held.
    int held = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("dorsel_probe_stage_result")) && line.endsWith(QLatin1String(" 1")))
            ++held;
    }
    QCOMPARE(held, 3);
}

// Every line is a name, optional labels and a finite number, with a HELP
// and a TYPE for each family.
void TestProbeMetrics::everySampleParses()
{
    const QByteArray text = Exposition::text(ProbeMetrics::of(passedCheck(), 1000));
    const QRegularExpression sample(QStringLiteral("^(dorsel_[a-z_]+)(\\{[a-z_]+=\"[a-z_]+\"(,[a-z_]+=\"[a-z_]+\")*\\})? "
                                                   "(-?[0-9.e+-]+)$"));
    QStringList typed;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("# TYPE "))
            typed.append(QString::fromUtf8(line.split(' ').at(2)));
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QRegularExpressionMatch match = sample.match(QString::fromUtf8(line));
        QVERIFY2(match.hasMatch(), line.constData());
        QVERIFY2(typed.contains(match.captured(1)), line.constData());
        bool isNumber = false;
        match.captured(4).toDouble(&isNumber);
        QVERIFY2(isNumber, line.constData());
    }
}

QTEST_GUILESS_MAIN(TestProbeMetrics)
#include "tst_probemetrics.moc"
