#include "check/CheckComponents.h"
#include "check/CheckSequence.h"
#include "check/PeerAddress.h"
#include "cli/CommandLine.h"
#include "report/CheckReport.h"
#include "report/ReportTerms.h"

#include <QMetaEnum>
#include <QSet>
#include <QTest>

// The check sequence against fake components: each row plays a script of
// results and compares the trace of what the sequence started and reported.
class TestCheckSequence : public QObject
{
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
    void otherInstancesListed();
    void noNetworkRefusedAtStart();
    void addressForms_data();
    void addressForms();
    void refusalTexts();
};

namespace {

const QString peer = QStringLiteral("192.0.2.2");

QString portList(const QList<int> &ports)
{
    if (ports.isEmpty())
        return QStringLiteral("-");
    QStringList texts;
    for (int port : ports)
        texts.append(QString::number(port));
    return texts.join(QLatin1Char(','));
}

QList<int> parsePorts(const QString &text)
{
    QList<int> ports;
    if (text == QLatin1String("-"))
        return ports;
    for (const QString &port : text.split(QLatin1Char(',')))
        ports.append(port.toInt());
    return ports;
}

template <typename E>
QString enumName(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

QNetworkAddressEntry network(const char *address, int prefixLength)
{
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(QLatin1String(address)));
    entry.setPrefixLength(prefixLength);
    entry.setBroadcast(QHostAddress(entry.ip().toIPv4Address() | ~entry.netmask().toIPv4Address()));
    return entry;
}

// This machine, as the fakes see it: on a /24, a /30 and a point-to-point /31.
QList<QNetworkAddressEntry> ownNetworks()
{
    return {network("192.0.2.1", 24), network("198.51.100.1", 30), network("203.0.113.8", 31)};
}

// Records every call into the shared trace and plays results on request.
class FakeComponents : public CheckComponents
{
public:
    explicit FakeComponents(QStringList &trace) : trace(trace) {}

    QList<QNetworkAddressEntry> ownNetworks() const override { return networks; }
    void startTestSearch(const QHostAddress &address) override { trace.append(QStringLiteral("search ") + address.toString()); }
    void startWaitNotify(int seconds, const QHostAddress &address) override
    {
        trace.append(QStringLiteral("wait %1 %2").arg(seconds).arg(address.toString()));
    }
    int startTcpProbe(const QHostAddress &address) override
    {
        trace.append(QStringLiteral("tcp probe ") + address.toString());
        return tcpStillRunning ? -1 : 0;
    }
    void startUdpProbe(const QHostAddress &address) override { trace.append(QStringLiteral("udp probe ") + address.toString()); }
    void startIdleLatency(const QHostAddress &address) override
    {
        trace.append(QStringLiteral("idle ") + address.toString());
        if (idleAnswersAtOnce)
            emit idleLatencyFinished(LatencyFigures());
    }
    void stopIdleLatency() override { trace.append(QStringLiteral("idle stopped")); }
    void setQuick(bool quick) override
    {
        if (quick)
            trace.append(QStringLiteral("quick"));
    }
    void startBandwidthTest(const QHostAddress &address, quint16 port) override
    {
        trace.append(QStringLiteral("measure %1:%2").arg(address.toString()).arg(port));
    }
    void startUploadTest(const QHostAddress &address, quint16 port) override
    {
        trace.append(QStringLiteral("upload %1:%2").arg(address.toString()).arg(port));
    }
    void stopMeasurement() override { trace.append(QStringLiteral("stop measurement")); }

    bool tcpStillRunning = false;
    // The idle round trips are in as soon as they are asked for.
    bool idleAnswersAtOnce = true;
    QList<QNetworkAddressEntry> networks = ::ownNetworks();

private:
    QStringList &trace;
};

// One step of a script:
//   start <text> | msearch 0/1 | notify 0/1 | tcp <failed> <bandwidthPort> [refused|unreachable]
//   | udp <failed> | measured <bit/s> | bandwidth fails | uploaded <bit/s> | upload fails
//   | not offered | network change
//   | tcp busy | tcp free | interrupt | other <address> | grace (the time a
//   certain cause waits for UPnP answers) | idle late (the idle round trips
//   come only with) idle done | quick | tick <seconds> <bit/s> (a second
//   of a 40-second measurement)
// with port lists written "8558,9528" or "-".
void play(const QString &step, FakeComponents &components, CheckSequence &sequence, QStringList &trace)
{
    const QStringList word = step.split(QLatin1Char(' '));
    const QString &what = word.at(0);
    if (what == QLatin1String("start")) {
        const auto refusal = sequence.start(step.mid(6));
        if (refusal != PeerAddress::Refusal::None)
            trace.append(enumName(refusal));
    } else if (what == QLatin1String("msearch")) {
        emit components.mSearchFinished(word.at(1) == QLatin1String("1"));
    } else if (what == QLatin1String("notify")) {
        emit components.notifyFinished(word.at(1) == QLatin1String("1"));
    } else if (step == QLatin1String("tcp busy") || step == QLatin1String("tcp free")) {
        components.tcpStillRunning = step == QLatin1String("tcp busy");
    } else if (what == QLatin1String("tcp")) {
        const QString cause = word.value(3);
        emit components.tcpProbeFinished(QList<int>(), parsePorts(word.at(1)), word.at(2).toInt(),
                                         cause == QLatin1String("refused")       ? TcpClients::FailureCause::Refused
                                         : cause == QLatin1String("unreachable") ? TcpClients::FailureCause::Unreachable
                                                                                 : TcpClients::FailureCause::None);
    } else if (what == QLatin1String("udp")) {
        emit components.udpProbeFinished(QList<int>(), parsePorts(word.at(1)));
    } else if (what == QLatin1String("measured")) {
        emit components.bandwidthFinished(BandwidthResult{BandwidthResult::Outcome::Measured, word.at(1).toDouble(), {}});
    } else if (step == QLatin1String("bandwidth fails")) {
        emit components.bandwidthFinished(BandwidthResult{BandwidthResult::Outcome::Failed, 0, {}});
    } else if (what == QLatin1String("uploaded")) {
        emit components.uploadFinished(BandwidthResult{BandwidthResult::Outcome::Measured, word.at(1).toDouble(), {}});
    } else if (step == QLatin1String("upload fails")) {
        emit components.uploadFinished(BandwidthResult{BandwidthResult::Outcome::Failed, 0, {}});
    } else if (step == QLatin1String("not offered")) {
        emit components.uploadFinished(BandwidthResult{BandwidthResult::Outcome::NotOffered, 0, {}});
    } else if (step == QLatin1String("idle late")) {
        components.idleAnswersAtOnce = false;
    } else if (step == QLatin1String("idle done")) {
        emit components.idleLatencyFinished(LatencyFigures());
    } else if (step == QLatin1String("quick")) {
        sequence.setQuick(true);
    } else if (step == QLatin1String("network change")) {
        sequence.networkChanged();
    } else if (what == QLatin1String("other")) {
        emit components.otherInstanceAnswered(QHostAddress(word.at(1)));
    } else if (step == QLatin1String("grace")) {
        QTest::qWait(CheckSequence::certainCauseGraceMs + 300);
    } else if (what == QLatin1String("tick")) {
        emit components.measurementTicked(word.at(1).toInt(), 40, word.at(2).toDouble());
    } else if (step == QLatin1String("interrupt")) {
        trace.append(sequence.interrupt() ? QStringLiteral("interrupted") : QStringLiteral("nothing to interrupt"));
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
    }
}

} // namespace

void TestCheckSequence::sequence_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("whileRefusalShown"); // played inside tcpProbeRefused()
    QTest::addColumn<QStringList>("trace");
    QTest::addColumn<QString>("stage");

    // The usual beginnings: a started check, and one whose UPnP stage passed.
    const QStringList started{"start " + peer};
    const QStringList startTrace{"stage Upnp", "search " + peer, "wait 30 " + peer, "tcp probe " + peer, "udp probe " + peer};
    const QStringList upnpPassed = started + QStringList{"msearch 1", "notify 1"};
    const QStringList portStage = startTrace + QStringList{"upnp 1 1", "stage Port"};
    const QStringList portsPassed = upnpPassed + QStringList{"tcp - 8557", "udp -"};
    const QStringList bandwidthStage = portStage + QStringList{"ports - | -", "stage Bandwidth", "idle " + peer,
                                                               "measure " + peer + ":8557"};
    const QString upload = "upload " + peer + ":8557";

    QTest::newRow("idle: nothing started") << QStringList() << QStringList() << QStringList() << "Idle";
    QTest::newRow("healthy check") << portsPassed + QStringList{"measured 7340033", "uploaded 2000000"} << QStringList()
        << bandwidthStage + QStringList{"measured 7340033", upload, "upload 2000000", "finished"} << "Idle";
    QTest::newRow("upnp: search answered first") << started + QStringList{"msearch 1"} << QStringList()
        << startTrace << "Upnp";
    QTest::newRow("upnp: notify first") << started + QStringList{"notify 1"} << QStringList()
        << startTrace << "Upnp";
    QTest::newRow("upnp: notify then search") << started + QStringList{"notify 1", "msearch 1"} << QStringList()
        << portStage << "Port";
    QTest::newRow("upnp: no M-SEARCH reply") << started + QStringList{"notify 1", "msearch 0"} << QStringList()
        << startTrace + QStringList{"upnp 0 1", "stage Port"} << "Port";
    QTest::newRow("upnp: no NOTIFY") << started + QStringList{"msearch 1", "notify 0"} << QStringList()
        << startTrace + QStringList{"upnp 1 0", "stage Port"} << "Port";
    QTest::newRow("upnp: nothing") << started + QStringList{"msearch 0", "notify 0"} << QStringList()
        << startTrace + QStringList{"upnp 0 0", "stage Port"} << "Port";

    QTest::newRow("port: TCP result only") << upnpPassed + QStringList{"tcp - 8557"} << QStringList()
        << portStage << "Port";
    QTest::newRow("port: UDP result only") << upnpPassed + QStringList{"udp 6970"} << QStringList()
        << portStage << "Port";
    QTest::newRow("port: failed ports, first greeting port measured")
        << upnpPassed + QStringList{"udp 6970", "tcp 8558,9528 8557"} << QStringList()
        << portStage + QStringList{"ports 8558,9528 | 6970", "stage Bandwidth", "measure " + peer + ":8557"} << "Bandwidth";
    QTest::newRow("port: bandwidthPort 0") << upnpPassed + QStringList{"tcp 8557,8558,9527,9528 0", "udp -"} << QStringList()
        << portStage + QStringList{"ports 8557,8558,9527,9528 | -", "no port", "finished"} << "Idle";
    QTest::newRow("port: bandwidthPort negative") << upnpPassed + QStringList{"tcp - -1", "udp 6970"} << QStringList()
        << portStage + QStringList{"ports - | 6970", "no port", "finished"} << "Idle";

    QTest::newRow("bandwidth: measured") << portsPassed + QStringList{"measured 1000", "not offered"} << QStringList()
        << bandwidthStage + QStringList{"measured 1000", upload, "upload not offered", "finished"} << "Idle";
    QTest::newRow("bandwidth: failed") << portsPassed + QStringList{"bandwidth fails", "upload fails"} << QStringList()
        << bandwidthStage + QStringList{"bandwidth failed", upload, "upload failed", "finished"} << "Idle";

    // The earlier probe's result, arriving while the warning is open, is
    // this check's; the UDP probe starts once the warning is closed.
    const QStringList refusedStart{"stage Upnp", "search " + peer, "wait 30 " + peer, "tcp probe " + peer, "refused",
                                   "udp probe " + peer};
    QTest::newRow("refused TCP probe: late result while the warning shows")
        << QStringList{"tcp busy"} + upnpPassed + QStringList{"udp -"} << QStringList{"tcp 9528 9527"}
        << refusedStart + QStringList{"upnp 1 1", "stage Port", "ports 9528 | -", "stage Bandwidth", "idle " + peer,
                                      "measure " + peer + ":9527"} << "Bandwidth";
    QTest::newRow("refused TCP probe: late result before the UDP one")
        << QStringList{"tcp busy"} + upnpPassed + QStringList{"tcp 9528 9527", "udp -"} << QStringList()
        << refusedStart + QStringList{"upnp 1 1", "stage Port", "ports 9528 | -", "stage Bandwidth", "idle " + peer,
                                      "measure " + peer + ":9527"} << "Bandwidth";
    // The UDP result comes first: the previous check's TCP ports stand and
    // there is no bandwidth port yet; the late result then changes nothing.
    QTest::newRow("refused TCP probe: late result after the check")
        << portsPassed + QStringList{"measured 7340033", "not offered", "tcp busy"} + upnpPassed + QStringList{"udp 6970", "tcp - 8558"}
        << QStringList()
        << bandwidthStage + QStringList{"measured 7340033", upload, "upload not offered", "finished"} + refusedStart
               + QStringList{"upnp 1 1", "stage Port", "ports - | 6970", "no port", "finished"} << "Idle";

    // The ports are probed alongside the UPnP wait; their results show
    // after the UPnP stage's all the same.
    QTest::newRow("ports answer before UPnP ends") << started + QStringList{"tcp - 8557", "udp -", "notify 1", "msearch 1"}
        << QStringList() << bandwidthStage << "Bandwidth";
    QTest::newRow("ports fail before UPnP ends") << started + QStringList{"udp 6970", "tcp 8558 8557", "msearch 0"}
        << QStringList() << startTrace << "Upnp";

    // Every TCP port failed for a certain cause: once no UPnP answer came
    // in the grace time, the check ends without the rest of the UPnP wait or
    // the UDP probe, whose late results change nothing.
    const QString allTcp = QStringLiteral("8557,8558,9527,9528");
    const QStringList decided{"upnp 0 0", "stage Port", "ports " + allTcp + " | -", "no port", "finished"};
    QTest::newRow("all refused: decided") << started + QStringList{"tcp " + allTcp + " 0 refused", "grace"}
        << QStringList() << startTrace + decided << "Idle";
    QTest::newRow("all unreachable: decided") << started + QStringList{"tcp " + allTcp + " 0 unreachable", "grace"}
        << QStringList() << startTrace + decided << "Idle";
    QTest::newRow("decided: late results change nothing")
        << started + QStringList{"tcp " + allTcp + " 0 refused", "grace", "udp 6970", "msearch 0", "notify 1"}
        << QStringList() << startTrace + decided << "Idle";
    QTest::newRow("refused before UPnP gave up") << started + QStringList{"msearch 0", "tcp " + allTcp + " 0 refused", "grace"}
        << QStringList() << startTrace + decided << "Idle";
    QTest::newRow("refused after UPnP failed, UDP pending")
        << started + QStringList{"msearch 0", "notify 0", "tcp " + allTcp + " 0 refused", "grace"}
        << QStringList() << startTrace + decided << "Idle";
    QTest::newRow("refused, but the peer answered the search")
        << started + QStringList{"msearch 1", "tcp " + allTcp + " 0 refused", "grace"}
        << QStringList() << startTrace << "Upnp";
    QTest::newRow("refused, the peer announced itself in the grace time")
        << started + QStringList{"tcp " + allTcp + " 0 refused", "notify 1", "grace"}
        << QStringList() << startTrace << "Upnp";
    QTest::newRow("timed out: not certain") << started + QStringList{"tcp " + allTcp + " 0", "grace"}
        << QStringList() << startTrace << "Upnp";
    QTest::newRow("a new start in the grace time") << started + QStringList{"tcp " + allTcp + " 0 refused"} + started
        + QStringList{"grace"} << QStringList() << startTrace + startTrace << "Upnp";

    QTest::newRow("network change: UPnP stage stops") << started + QStringList{"msearch 1", "network change"} << QStringList()
        << startTrace + QStringList{"network changed"} << "Stopped";
    QTest::newRow("network change: stopped check stays stopped")
        << started + QStringList{"network change", "notify 1", "msearch 1", "network change"} << QStringList()
        << startTrace + QStringList{"network changed"} << "Stopped";
    QTest::newRow("network change: a new start after stopping")
        << started + QStringList{"network change"} + upnpPassed << QStringList()
        << startTrace + QStringList{"network changed"} + portStage << "Port";
    QTest::newRow("network change: port stage goes on") << upnpPassed + QStringList{"network change", "tcp - 8557", "udp -"}
        << QStringList() << bandwidthStage << "Bandwidth";
    QTest::newRow("network change: bandwidth stage goes on")
        << portsPassed + QStringList{"network change", "measured 2000000", "not offered"} << QStringList()
        << bandwidthStage + QStringList{"measured 2000000", upload, "upload not offered", "finished"} << "Idle";
    QTest::newRow("network change: idle") << portsPassed + QStringList{"measured 1", "not offered", "network change"} << QStringList()
        << bandwidthStage + QStringList{"measured 1", upload, "upload not offered", "finished"} << "Idle";

    // Interrupted: the check stops where it is; results still owed change
    // nothing, and a new start begins afresh.
    QTest::newRow("interrupt: UPnP stage") << started + QStringList{"msearch 1", "interrupt", "notify 1"} << QStringList()
        << startTrace + QStringList{"interrupted"} << "Stopped";
    QTest::newRow("interrupt: port stage") << upnpPassed + QStringList{"tcp - 8557", "interrupt", "udp -"} << QStringList()
        << portStage + QStringList{"interrupted"} << "Stopped";
    QTest::newRow("upload: measured after the download, the stage waits for it")
        << portsPassed + QStringList{"measured 60000000"} << QStringList()
        << bandwidthStage + QStringList{"measured 60000000", upload} << "Bandwidth";
    QTest::newRow("upload: a late download result changes nothing")
        << portsPassed + QStringList{"measured 60000000", "measured 1", "uploaded 20000000"} << QStringList()
        << bandwidthStage + QStringList{"measured 60000000", upload, "upload 20000000", "finished"} << "Idle";
    QTest::newRow("upload: an upload result before the download changes nothing")
        << portsPassed + QStringList{"not offered", "measured 60000000"} << QStringList()
        << bandwidthStage + QStringList{"measured 60000000", upload} << "Bandwidth";
    // A measurement under way is stopped with the check: the next check
    // measures anew instead of waiting for it.
    QTest::newRow("interrupt: uploading") << portsPassed + QStringList{"measured 1", "interrupt", "uploaded 2"} << QStringList()
        << bandwidthStage + QStringList{"measured 1", upload, "stop measurement", "interrupted"} << "Stopped";
    QTest::newRow("interrupt: measuring") << portsPassed + QStringList{"interrupt", "measured 7340033"} << QStringList()
        << bandwidthStage + QStringList{"stop measurement", "interrupted"} << "Stopped";
    QTest::newRow("interrupt: measuring, then a new check measures")
        << portsPassed + QStringList{"interrupt"} + portsPassed << QStringList()
        << bandwidthStage + QStringList{"stop measurement", "interrupted"} + bandwidthStage << "Bandwidth";
    // The measurement's seconds, told by direction, only while this check
    // measures.
    QTest::newRow("ticks: download, then upload")
        << portsPassed + QStringList{"tick 1 8000000", "tick 2 9500000", "measured 9000000", "tick 1 2000000"} << QStringList()
        << bandwidthStage + QStringList{"tick Download 1/40 8000000", "tick Download 2/40 9500000", "measured 9000000",
                                        upload, "tick Upload 1/40 2000000"} << "Bandwidth";
    QTest::newRow("ticks: none outside the bandwidth stage")
        << upnpPassed + QStringList{"tick 3 1000"} + portsPassed.mid(3) + QStringList{"measured 1", "not offered", "tick 4 1000"}
        << QStringList()
        << bandwidthStage + QStringList{"measured 1", upload, "upload not offered", "finished"} << "Idle";
    QTest::newRow("interrupt: idle") << portsPassed + QStringList{"measured 1", "not offered", "interrupt"} << QStringList()
        << bandwidthStage + QStringList{"measured 1", upload, "upload not offered", "finished", "nothing to interrupt"} << "Idle";
    QTest::newRow("interrupt: twice") << started + QStringList{"interrupt", "interrupt"} << QStringList()
        << startTrace + QStringList{"interrupted", "nothing to interrupt"} << "Stopped";
    QTest::newRow("interrupt: a new start after") << started + QStringList{"interrupt"} + upnpPassed << QStringList()
        << startTrace + QStringList{"interrupted"} + portStage << "Port";

    // Start again while a check runs (the overlay was hidden by the end of a
    // peer's measurement): its pending results count for the new check.
    QTest::newRow("restart in UPnP stage") << started + QStringList{"msearch 1"} + upnpPassed << QStringList()
        << startTrace + startTrace + QStringList{"upnp 1 1", "stage Port"}
        << "Port";
    QTest::newRow("restart in bandwidth stage: outcome before the new one's bandwidth stage")
        << portsPassed + upnpPassed + QStringList{"measured 5", "tcp - 8557", "udp -", "measured 6", "not offered"} << QStringList()
        << bandwidthStage + portStage + QStringList{"ports - | -", "stage Bandwidth", "idle " + peer, "measure " + peer + ":8557", "measured 6", upload, "upload not offered", "finished"}
        << "Idle";
    QTest::newRow("restart in bandwidth stage: the running measurement serves the new check")
        << portsPassed + upnpPassed + QStringList{"tcp - 8557", "udp -", "measured 5", "not offered"} << QStringList()
        << bandwidthStage + portStage + QStringList{"ports - | -", "stage Bandwidth", "measured 5", upload, "upload not offered", "finished"}
        << "Idle";

    // The round trips of the empty path come first; without an echo that
    // answered (the failed-ports row above) there are none to take.
    QTest::newRow("idle: late round trips hold the download back")
        << QStringList{"idle late"} + portsPassed << QStringList()
        << portStage + QStringList{"ports - | -", "stage Bandwidth", "idle " + peer} << "Bandwidth";
    QTest::newRow("idle: the download follows the round trips")
        << QStringList{"idle late"} + portsPassed + QStringList{"idle done", "measured 1", "not offered"} << QStringList()
        << bandwidthStage + QStringList{"measured 1", upload, "upload not offered", "finished"} << "Idle";
    QTest::newRow("idle: interrupted")
        << QStringList{"idle late"} + portsPassed + QStringList{"interrupt", "idle done"} << QStringList()
        << portStage + QStringList{"ports - | -", "stage Bandwidth", "idle " + peer, "idle stopped", "interrupted"}
        << "Stopped";
    QTest::newRow("idle: a new start takes its own")
        << QStringList{"idle late"} + portsPassed + upnpPassed + QStringList{"idle done", "tcp - 8557", "udp -", "idle done"}
        << QStringList()
        << portStage + QStringList{"ports - | -", "stage Bandwidth", "idle " + peer, "idle stopped"} + portStage
               + QStringList{"ports - | -", "stage Bandwidth", "idle " + peer, "measure " + peer + ":8557"}
        << "Bandwidth";
    // A quick check tells each measurement before it starts.
    QTest::newRow("quick check") << QStringList{"quick"} + portsPassed + QStringList{"measured 1", "not offered"}
        << QStringList()
        << portStage + QStringList{"ports - | -", "stage Bandwidth", "idle " + peer, "quick", "measure " + peer + ":8557",
                                   "measured 1", "quick", upload, "upload not offered", "finished"}
        << "Idle";

    QTest::newRow("start: empty field") << QStringList{"start "} << QStringList() << QStringList{"InvalidAddress"} << "Idle";
    QTest::newRow("start: three groups") << QStringList{"start 10.0.0."} << QStringList() << QStringList{"InvalidAddress"} << "Idle";
    QTest::newRow("start: own address") << QStringList{"start 198.51.100.1"} << QStringList() << QStringList{"OwnAddress"} << "Idle";
    QTest::newRow("start: refused during a check") << started + QStringList{"start 192.0.2.1", "start ..."} << QStringList()
        << startTrace + QStringList{"OwnAddress", "InvalidAddress"} << "Upnp";
}

void TestCheckSequence::sequence()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, whileRefusalShown);
    QFETCH(QStringList, trace);
    QFETCH(QString, stage);

    QStringList seen;
    FakeComponents components(seen);
    CheckSequence check(components);
    connect(&check, &CheckSequence::stageStarted, [&](CheckSequence::Stage s) { seen.append("stage " + enumName(s)); });
    connect(&check, &CheckSequence::upnpResult, [&](bool search, bool notify) {
        seen.append(QStringLiteral("upnp %1 %2").arg(int(search)).arg(int(notify)));
    });
    connect(&check, &CheckSequence::tcpProbeRefused, [&] {
        seen.append(QStringLiteral("refused"));
        for (const QString &step : std::as_const(whileRefusalShown))
            play(step, components, check, seen);
    });
    connect(&check, &CheckSequence::portResult, [&](const QList<int> &tcp, const QList<int> &udp) {
        seen.append(QStringLiteral("ports %1 | %2").arg(portList(tcp), portList(udp)));
    });
    connect(&check, &CheckSequence::bandwidthMeasured, [&](double bps) { seen.append(QStringLiteral("measured %1").arg(bps, 0, 'f', 0)); });
    connect(&check, &CheckSequence::bandwidthTestFailed, [&] { seen.append(QStringLiteral("bandwidth failed")); });
    connect(&check, &CheckSequence::uploadEnded, [&](const BandwidthResult &r) {
        seen.append(QStringLiteral("upload ") + (r.measured() ? QString::number(r.bitsPerSec, 'f', 0) : ReportTerms::measurementName(r.outcome)));
    });
    connect(&check, &CheckSequence::noBandwidthPort, [&] { seen.append(QStringLiteral("no port")); });
    connect(&check, &CheckSequence::measurementTicked, [&](CheckSequence::Direction d, int seconds, int length, double bps) {
        seen.append(QStringLiteral("tick %1 %2/%3 %4").arg(enumName(d)).arg(seconds).arg(length).arg(bps, 0, 'f', 0));
    });
    connect(&check, &CheckSequence::stoppedByNetworkChange, [&] { seen.append(QStringLiteral("network changed")); });
    connect(&check, &CheckSequence::finished, [&] {
        QVERIFY(check.partsDone().all());
        seen.append(QStringLiteral("finished"));
    });

    for (const QString &step : std::as_const(steps))
        play(step, components, check, seen);

    QCOMPARE(seen, trace);
    QCOMPARE(enumName(check.stage()), stage);
    const CheckSequence::Flags flags = check.partsDone();
    QCOMPARE(flags.all(), stage == QLatin1String("Idle") || check.result().interrupted());
    QCOMPARE(check.isRunning(), stage != QLatin1String("Idle") && stage != QLatin1String("Stopped"));
    if (stage == QLatin1String("Stopped") && !check.result().interrupted())
        QVERIFY(flags.mSearchFinished && flags.notifyFinished && !flags.tcpFinished && !flags.udpFinished && !flags.bandwidthFinished);

    // Every stage that ran has a start time, and a duration once it ended.
    const CheckSequence::CheckResult &result = check.result();
    for (const auto *time : {&result.upnp, &result.port, &result.bandwidthStage}) {
        if (!time->ran())
            QCOMPARE(time->durationMs, -1);
    }
    if (stage == QLatin1String("Idle") && result.port.ran()) {
        QVERIFY(result.upnp.durationMs >= 0);
        QVERIFY(result.port.durationMs >= 0);
        QCOMPARE(result.bandwidthStage.durationMs >= 0, result.bandwidth.outcome == BandwidthResult::Outcome::Measured
                                                           || result.bandwidth.outcome == BandwidthResult::Outcome::Failed);
    }
}

// Other instances that answer during the UPnP stage are listed once each,
// in order, and count for nothing; after the stage, none are added.
void TestCheckSequence::otherInstancesListed()
{
    QStringList trace;
    FakeComponents components(trace);
    CheckSequence check(components);
    for (const QString &step : {"start " + peer, QStringLiteral("other 192.0.2.3"), QStringLiteral("other 192.0.2.7"),
                                QStringLiteral("other 192.0.2.3"), QStringLiteral("msearch 0"),
                                QStringLiteral("notify 0"), QStringLiteral("other 192.0.2.9")})
        play(step, components, check, trace);
    QCOMPARE(check.result().alsoAnswered,
             (QList<QHostAddress>{QHostAddress("192.0.2.3"), QHostAddress("192.0.2.7")}));
    QVERIFY(!check.result().upnpPassed());
    QCOMPARE(check.stage(), CheckSequence::Stage::Port);

    play("start " + peer, components, check, trace);
    QVERIFY(check.result().alsoAnswered.isEmpty());
}

// A machine without an IPv4 address can reach no peer: Start says so at
// once, in the window and in the terminal, instead of waiting to blame the peer.
void TestCheckSequence::noNetworkRefusedAtStart()
{
    QStringList trace;
    FakeComponents components(trace);
    components.networks.clear();
    CheckSequence check(components);
    QCOMPARE(check.start(peer), PeerAddress::Refusal::NoNetwork);
    QVERIFY(trace.isEmpty());
    QCOMPARE(check.stage(), CheckSequence::Stage::Idle);
    // A text that is no address is still told as such.
    QCOMPARE(check.start(QStringLiteral("10.0.0.")), PeerAddress::Refusal::InvalidAddress);

    const CommandLine line = CommandLine::parse({"DorselDiagnosisTool", "--check", peer},
                                                [] { return QList<QNetworkAddressEntry>(); });
    QCOMPARE(line.mode, CommandLine::Mode::Invalid);
    QVERIFY2(line.text.contains(PeerAddress::refusalText(PeerAddress::Refusal::NoNetwork)), qPrintable(line.text));
}

// Every form of address, read by the window (the text of its field, given
// to the sequence) and by the terminal (--check): both read it as the same
// address or refuse it for the same reason.
void TestCheckSequence::addressForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // the peer checked; empty when refused
    QTest::addColumn<QString>("refusal");

    const QString none = QStringLiteral("None");
    QTest::newRow("plain") << "192.0.2.2" << "192.0.2.2" << none;
    QTest::newRow("three-digit groups are decimal") << "192.168.001.010" << "192.168.1.10" << none;
    QTest::newRow("leading zero is not octal") << "010.234.1.2" << "10.234.1.2" << none;
    QTest::newRow("012 is twelve") << "012.232.1.10" << "12.232.1.10" << none;
    QTest::newRow("network address of a /24 is a host elsewhere") << "192.0.2.0" << "192.0.2.0" << none;
    QTest::newRow("other end of the /31") << "203.0.113.9" << "203.0.113.9" << none;
    QTest::newRow("broadcast of a network not ours") << "10.0.0.255" << "10.0.0.255" << none;
    QTest::newRow("group above 255") << "256.1.1.1" << "" << "InvalidAddress";
    QTest::newRow("empty mask") << "..." << "" << "InvalidAddress";
    QTest::newRow("three groups") << "10.0.0." << "" << "InvalidAddress";
    QTest::newRow("empty") << "" << "" << "InvalidAddress";
    QTest::newRow("four-digit group") << "0010.0.0.1" << "" << "InvalidAddress";
    QTest::newRow("hexadecimal") << "0x0a.0.0.1" << "" << "InvalidAddress";
    QTest::newRow("one number") << "167772161" << "" << "InvalidAddress";
    QTest::newRow("a name") << "peer.example" << "" << "InvalidAddress";
    // Told as what it is: the checks run over IPv4.
    QTest::newRow("IPv6") << "2001:db8::1" << "" << "Ipv6Address";
    QTest::newRow("IPv6 loopback") << "::1" << "" << "Ipv6Address";
    QTest::newRow("IPv4 mapped into IPv6") << "::ffff:192.0.2.2" << "" << "Ipv6Address";
    QTest::newRow("spaces") << " 192.0.2.2" << "" << "InvalidAddress";
    QTest::newRow("unspecified") << "0.0.0.0" << "" << "Unspecified";
    QTest::newRow("unspecified, padded") << "000.000.000.000" << "" << "Unspecified";
    QTest::newRow("loopback") << "127.0.0.1" << "" << "Loopback";
    QTest::newRow("loopback, elsewhere in 127/8") << "127.1.2.3" << "" << "Loopback";
    QTest::newRow("SSDP group") << "239.255.255.250" << "" << "Multicast";
    QTest::newRow("lowest multicast") << "224.0.0.1" << "" << "Multicast";
    QTest::newRow("limited broadcast") << "255.255.255.255" << "" << "Broadcast";
    QTest::newRow("broadcast of our /24") << "192.0.2.255" << "" << "SubnetBroadcast";
    QTest::newRow("broadcast of our /30") << "198.51.100.3" << "" << "SubnetBroadcast";
    QTest::newRow("own address") << "192.0.2.1" << "" << "OwnAddress";
    QTest::newRow("own address, padded") << "192.000.002.001" << "" << "OwnAddress";
    QTest::newRow("own address on the /31") << "203.0.113.8" << "" << "OwnAddress";
}

void TestCheckSequence::addressForms()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(QString, refusal);

    // The window: Start with the field's text.
    QStringList trace;
    FakeComponents components(trace);
    CheckSequence window(components);
    QCOMPARE(enumName(window.start(text)), refusal);
    QCOMPARE(window.isRunning(), address != QString());
    if (window.isRunning())
        QCOMPARE(window.result().peer.toString(), address);
    else
        QVERIFY(trace.isEmpty());

    // The terminal: the address of --check, refused as bad usage.
    const CommandLine line = CommandLine::parse({"DorselDiagnosisTool", "--check", text}, &ownNetworks);
    if (address.isEmpty()) {
        QCOMPARE(line.mode, CommandLine::Mode::Invalid);
        const QString fault = refusal == QLatin1String("InvalidAddress")
                                  ? "Invalid IP address: " + text
                                  : text + ": " + PeerAddress::refusalText(window.start(text));
        QCOMPARE(line.text.section(QLatin1Char('\n'), 0, 0), "DorselDiagnosisTool: " + fault);
    } else {
        QCOMPARE(line.mode, CommandLine::Mode::Check);
        QCOMPARE(line.peer.address.toString(), address);
    }
}

// A refusal tells what is wrong with the address; each its own text.
void TestCheckSequence::refusalTexts()
{
    const QMetaEnum refusals = QMetaEnum::fromType<PeerAddress::Refusal>();
    QSet<QString> texts;
    for (int i = 0; i < refusals.keyCount(); ++i) {
        const auto refusal = PeerAddress::Refusal(refusals.value(i));
        const QString text = PeerAddress::refusalText(refusal);
        QCOMPARE(text.isEmpty(), refusal == PeerAddress::Refusal::None);
        if (!text.isEmpty())
            texts.insert(text);
    }
    QCOMPARE(texts.size(), refusals.keyCount() - 1);
    QCOMPARE(PeerAddress::refusalText(PeerAddress::Refusal::InvalidAddress), QStringLiteral("Invalid IP address!"));
    QCOMPARE(PeerAddress::refusalText(PeerAddress::Refusal::OwnAddress), QStringLiteral("Can not test with self!"));
}

QTEST_GUILESS_MAIN(TestCheckSequence)
#include "tst_checksequence.moc"
