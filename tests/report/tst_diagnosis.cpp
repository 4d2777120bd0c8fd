#include "harness/AirFixture.h"
#include "report/CheckReport.h"
#include "report/Diagnosis.h"

#include <QTest>

#include <functional>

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
    void peerFirewallNamed_data();
    void peerFirewallNamed();
    void airTextsNameTheNetworks();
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

// A measured rate with the link's own loss in percent and the datagrams
// lost in all (the link's and those the probing above its rate cost).
CheckReport rate(double bitsPerSec, double linkLoss, qint64 lost = 0, CheckReport r = healthy())
{
    r.bandwidth.bitsPerSec = bitsPerSec;
    BandwidthFigures &f = r.bandwidth.figures;
    f.settled.linkLossPercent = linkLoss;
    f.datagramsLost = lost;
    f.datagramsReceived = f.datagramsExpected - lost;
    return r;
}

// Round trips of `received` answered probes around `medianMs`, idle or
// under the measurement's load.
LatencyFigures latency(double medianMs, int received = 20)
{
    LatencyFigures f;
    f.sent = 20;
    f.received = received;
    f.minMs = f.medianMs = f.p90Ms = f.maxMs = medianMs;
    return f;
}

CheckReport withLatency(const LatencyFigures &idle, const LatencyFigures &loaded,
                        const LatencyFigures &uploading = LatencyFigures(), CheckReport r = healthy())
{
    r.latencyIdle = idle;
    r.latencyDownload = loaded;
    r.latencyUpload = uploading;
    return r;
}

// Round trips under load whose shortest, from before the queue filled, is
// `minMs`.
LatencyFigures filling(double minMs, double medianMs)
{
    LatencyFigures f = latency(medianMs);
    f.minMs = minMs;
    return f;
}

// This machine on a Wi-Fi link of `signalDbm`, on `frequencyMHz` with a
// channel `widthMHz` wide.
CheckReport onWifi(int signalDbm, int frequencyMHz = 5180, int widthMHz = 80, CheckReport r = healthy())
{
    WifiFacts &f = r.wifiAtStart;
    f.radio = f.connected = true;
    f.bssid = "02:00:00:00:00:01";
    f.signalDbm = signalDbm;
    f.frequencyMHz = frequencyMHz;
    f.channelWidthMHz = widthMHz;
    r.wifiAtEnd = f;
    return r;
}

// The peer told its facts: its signal (0: on a wire) and its answer to this
// check's search, that many seconds before it was asked.
CheckReport peerTold(std::optional<double> searchAnsweredAgo, int peerSignalDbm = 0, CheckReport r = healthy())
{
    r.peerFacts.answer = PeerFacts::Answer::Offered;
    r.peerFacts.mSearchAnsweredSecondsAgo = searchAnsweredAgo;
    WifiFacts &f = r.peerFacts.wifi;
    f.radio = f.connected = peerSignalDbm < 0;
    if (f.connected)
        f.signalDbm = peerSignalDbm;
    return r;
}

// A UPnP stage of six seconds that heard nothing of the peer.
CheckReport searchUnanswered(bool notify = false)
{
    CheckReport r = upnp(false, notify);
    r.upnp.durationMs = 6000;
    return r;
}

// This machine receiving at `ownRxMbit` and the peer transmitting at
// `peerTxMbit` (0: not told), measured at `measuredBits` per second.
CheckReport linkRates(double ownRxMbit, double peerTxMbit, double measuredBits)
{
    CheckReport r = onWifi(-50);
    r.wifiAtStart.receive.mbitPerSec = ownRxMbit;
    r.bandwidth.bitsPerSec = measuredBits;
    if (peerTxMbit > 0) {
        r = peerTold(std::nullopt, -50, r);
        r.peerFacts.wifi.transmit.mbitPerSec = peerTxMbit;
    }
    return r;
}

CheckReport endedEarly(BandwidthFigures::EarlyEnd why, qint64 bytes)
{
    CheckReport r = measurement(Measurement::Failed);
    r.bandwidth.figures.earlyEnd = why;
    r.bandwidth.figures.totalBytes = bytes;
    return r;
}

// This machine on channel 6 amid the crowded 2.4 GHz air, changed by
// `change`: as it stands every finding of the air holds.
CheckReport crowded(const std::function<void(WifiAir &)> &change = [](WifiAir &) {}, CheckReport r = healthy())
{
    r.wifiAtStart = r.wifiAtEnd = AirFixture::crowdedFacts();
    r.air = AirFixture::crowdedAir();
    change(r.air);
    return r;
}

// The peer told its facts with the crowded air, changed by `change`, and
// that it answered this check's search `searchAnsweredAgo` seconds before.
CheckReport peerCrowded(std::optional<double> searchAnsweredAgo,
                        const std::function<void(WifiAir &)> &change = [](WifiAir &) {}, CheckReport r = healthy())
{
    r = peerTold(searchAnsweredAgo, -50, r);
    r.peerFacts.air = AirFixture::crowdedAir();
    change(*r.peerFacts.air);
    return r;
}

void setBusy(WifiAir &air, double share)
{
    air.occupancy.busyShare = share;
}

const QList<int> allTcp{8557, 8558, 9527, 9528};
const QList<int> udp{6970};

// Every TCP port failed for `cause` and decided the check: UPnP ended with
// nothing, UDP unprobed, nothing to measure on.
CheckReport decided(TcpClients::FailureCause cause)
{
    CheckReport r = measurement(Measurement::NoPort, upnp(false, false, ports(allTcp, {})));
    r.udpProbed = false;
    r.certainCause = cause;
    return r;
}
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
    QTest::newRow("others answered, peer passed") << [] {
        CheckReport r = healthy();
        r.alsoAnswered = QStringList{QStringLiteral("192.0.2.3")};
        return r;
    }() << L{"other-instances"};
    QTest::newRow("others answered, peer's multicast blocked") << [] {
        CheckReport r = upnp(false, false);
        r.alsoAnswered = QStringList{QStringLiteral("192.0.2.3")};
        return r;
    }() << L{"other-instances", "multicast-blocked"};
    QTest::newRow("every port refused at once") << decided(TcpClients::FailureCause::Refused)
                                                << L{"program-not-running"};
    QTest::newRow("no route to the peer") << decided(TcpClients::FailureCause::Unreachable) << L{"host-unreachable"};
    QTest::newRow("interrupted in the UPnP stage") << [] {
        CheckReport r;
        r.interrupted = true;
        r.upnp.outcome = r.ports.outcome = r.bandwidthStage.outcome = Outcome::Stopped;
        return r;
    }() << L{"interrupted"};
    QTest::newRow("interrupted after failed ports") << [] {
        CheckReport r = ports({}, {6970});
        r.interrupted = true;
        r.bandwidthStage.outcome = Outcome::Stopped;
        r.bandwidth.outcome = Measurement::NotRun;
        return r;
    }() << L{"interrupted", "udp-blocked"};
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
    QTest::newRow("slow, lossy") << rate(2 * mbit, 30.0, 300) << L{"weak-radio"};
    QTest::newRow("slow, full link") << rate(2 * mbit, 0.5, 200) << L{"slow-link"};
    QTest::newRow("exactly 6 Mbit is weak") << rate(6 * mbit, 0) << L{"slow-link"};
    QTest::newRow("just above 6 Mbit is not") << rate(6 * mbit + 1, 0) << L{};
    QTest::newRow("fast, lossy") << rate(50 * mbit, 10.0, 100) << L{"lossy-link"};
    QTest::newRow("loss just under the mark") << rate(50 * mbit, 9.9, 99) << L{};
    // The datagrams sent above the link's rate are the measurement's own.
    QTest::newRow("fast, loss from probing only") << rate(50 * mbit, 0.3, 300) << L{};
    QTest::newRow("slow, loss from probing only") << rate(2 * mbit, 0.3, 300) << L{"slow-link"};
    // The upload: blocked, far below the download, or just below it.
    QTest::newRow("upload blocked") << [] {
        CheckReport r = rate(50 * mbit, 0);
        r.upload.outcome = BandwidthResult::Outcome::Failed;
        return r;
    }() << L{"upload-data-blocked"};
    QTest::newRow("upload reported nothing") << [] {
        CheckReport r = rate(50 * mbit, 0);
        r.upload.outcome = BandwidthResult::Outcome::Failed;
        r.upload.figures.earlyEnd = BandwidthFigures::EarlyEnd::NoData;
        return r;
    }() << L{"upload-data-blocked"};
    // 1.8 MB reached the peer, then its reports stopped: not a firewall.
    QTest::newRow("peer stopped during the upload") << [] {
        CheckReport r = rate(50 * mbit, 0);
        r.upload.outcome = BandwidthResult::Outcome::Failed;
        r.upload.figures.earlyEnd = BandwidthFigures::EarlyEnd::PeerStopped;
        r.upload.figures.totalBytes = 1800000;
        return r;
    }() << L{"peer-stopped-receiving"};
    QTest::newRow("upload a quarter of the download") << [] {
        CheckReport r = rate(80 * mbit, 0);
        r.upload = BandwidthResult{BandwidthResult::Outcome::Measured, 20 * mbit, {}};
        return r;
    }() << L{"asymmetric-link"};
    QTest::newRow("upload just over a quarter") << [] {
        CheckReport r = rate(80 * mbit, 0);
        r.upload = BandwidthResult{BandwidthResult::Outcome::Measured, 20 * mbit + 1, {}};
        return r;
    }() << L{};
    QTest::newRow("upload not offered") << [] {
        CheckReport r = rate(80 * mbit, 0);
        r.upload.outcome = BandwidthResult::Outcome::NotOffered;
        return r;
    }() << L{};
    QTest::newRow("UPnP and UDP both failing")
        << upnp(false, false, ports({}, udp)) << L{"multicast-blocked", "udp-blocked"};
    // Latency: under load at least 100 ms above idle and four times it.
    QTest::newRow("deep queue") << withLatency(latency(1), latency(380)) << L{"queue-grows"};
    QTest::newRow("100 ms above idle, four times it") << withLatency(latency(33.3), latency(133.3)) << L{"queue-grows"};
    QTest::newRow("just under 100 ms above") << withLatency(latency(1), latency(100.9)) << L{};
    QTest::newRow("100 ms above but under four times") << withLatency(latency(40), latency(150)) << L{};
    QTest::newRow("three answers under load are enough") << withLatency(latency(1), latency(380, 3)) << L{"queue-grows"};
    QTest::newRow("two are too few") << withLatency(latency(1), latency(380, 2)) << L{};
    QTest::newRow("no idle figure, nor a short round trip under load")
        << withLatency(LatencyFigures(), latency(380)) << L{};
    QTest::newRow("no idle figure, the first probes under load met no queue")
        << withLatency(latency(1, 2), filling(1, 380)) << L{"queue-grows"};
    QTest::newRow("idle figure before the shortest under load")
        << withLatency(latency(50), filling(1, 149)) << L{};
    QTest::newRow("the upload's queue") << withLatency(latency(1), latency(5), latency(380)) << L{"queue-grows"};
    // Round trips an older echo answered could be anyone's.
    QTest::newRow("older echo, loaded") << [] {
        LatencyFigures loaded = latency(380);
        loaded.olderEcho = true;
        return withLatency(latency(1), loaded);
    }() << L{};
    QTest::newRow("older echo, idle") << [] {
        LatencyFigures idle = latency(1);
        idle.olderEcho = true;
        return withLatency(idle, latency(380));
    }() << L{};
    QTest::newRow("the upload's queue, too few answers")
        << withLatency(latency(1), latency(5), latency(380, 2)) << L{};
    // The radio of this machine.
    QTest::newRow("signal -69 dBm is fine") << onWifi(-69) << L{};
    QTest::newRow("signal -70 dBm is fair") << onWifi(-70) << L{"fair-signal"};
    QTest::newRow("signal -79 dBm is fair") << onWifi(-79) << L{"fair-signal"};
    QTest::newRow("signal -80 dBm is poor") << onWifi(-80) << L{"poor-signal"};
    QTest::newRow("roamed") << [] {
        CheckReport r = onWifi(-50);
        r.wifiAtEnd.bssid = "02:00:00:00:00:02";
        return r;
    }() << L{"roamed"};
    QTest::newRow("slow on 2.4 GHz") << onWifi(-50, 2437, 40, rate(2 * mbit, 0.5)) << L{"slow-link", "narrow-channel"};
    QTest::newRow("slow on a 20 MHz channel") << onWifi(-50, 5180, 20, rate(2 * mbit, 0.5)) << L{"slow-link", "narrow-channel"};
    QTest::newRow("fast on 2.4 GHz: nothing capped") << onWifi(-50, 2437, 20) << L{};

    QTest::newRow("peer answered the search, nothing came back")
        << peerTold(3.0, 0, searchUnanswered()) << L{"local-drops-ssdp-answers"};
    QTest::newRow("peer answered the search, its announcements came")
        << peerTold(3.0, 0, searchUnanswered(true)) << L{"local-drops-ssdp-answers"};
    QTest::newRow("answered 5 s after a 6 s stage: this check's")
        << peerTold(11.0, 0, searchUnanswered()) << L{"local-drops-ssdp-answers"};
    QTest::newRow("answered earlier: not this check's")
        << peerTold(11.1, 0, searchUnanswered()) << L{"multicast-blocked"};
    QTest::newRow("peer answered no search") << peerTold(std::nullopt, 0, searchUnanswered()) << L{"multicast-blocked"};
    QTest::newRow("older peer tells nothing") << [] {
        CheckReport r = searchUnanswered();
        r.peerFacts.answer = PeerFacts::Answer::NotOffered;
        return r;
    }() << L{"multicast-blocked"};
    QTest::newRow("peer 20 dB weaker, fair") << peerTold(std::nullopt, -70, onWifi(-50)) << L{"peer-weaker"};
    QTest::newRow("peer 10 dB weaker, fair") << peerTold(std::nullopt, -71, onWifi(-61)) << L{"peer-weaker"};
    QTest::newRow("peer 9 dB weaker, fair") << peerTold(std::nullopt, -71, onWifi(-62)) << L{"peer-fair-signal"};
    QTest::newRow("peer far weaker, but fine") << peerTold(std::nullopt, -69, onWifi(-40)) << L{};
    QTest::newRow("peer poor, this machine wired") << peerTold(std::nullopt, -80) << L{"peer-poor-signal"};
    QTest::newRow("both fair") << peerTold(std::nullopt, -75, onWifi(-75)) << L{"fair-signal", "peer-fair-signal"};
    QTest::newRow("peer poor, 5 dB under fair") << peerTold(std::nullopt, -80, onWifi(-75)) << L{"fair-signal", "peer-poor-signal"};
    QTest::newRow("peer on a wire") << peerTold(std::nullopt, 0, onWifi(-50)) << L{};
    QTest::newRow("under a fifth of the receive rate") << linkRates(300, 0, 59.9e6) << L{"far-below-link-rate"};
    QTest::newRow("above a fifth of it") << linkRates(300, 0, 60.1e6) << L{};
    QTest::newRow("peer's transmit rate the lower") << linkRates(866.7, 200, 40.1e6) << L{};
    QTest::newRow("under a fifth of the peer's") << linkRates(866.7, 200, 39.9e6) << L{"far-below-link-rate"};
    QTest::newRow("slow, far below the link rate") << [] {
        CheckReport r = linkRates(866.7, 0, 2 * mbit);
        r.bandwidth.figures.settled.linkLossPercent = 0.5;
        return r;
    }() << L{"far-below-link-rate"};
    QTest::newRow("slow on a wide 5 GHz channel") << onWifi(-50, 5180, 80, rate(2 * mbit, 0.5)) << L{"slow-link"};

    // The air around this machine's link.
    const L allAir{"busy-channel", "overlapping-neighbours", "faster-band", "quieter-channel"};
    const L allPeerAir{"peer-busy-channel", "peer-overlapping-neighbours", "peer-faster-band", "peer-quieter-channel"};
    QTest::newRow("crowded 2.4 GHz air") << crowded() << allAir;
    QTest::newRow("busy just over half") << crowded([](WifiAir &a) { setBusy(a, 0.501); }) << allAir;
    QTest::newRow("busy half the time") << crowded([](WifiAir &a) { setBusy(a, 0.5); })
                                        << L{"overlapping-neighbours", "faster-band", "quieter-channel"};
    QTest::newRow("busy share not counted") << crowded([](WifiAir &a) { a.occupancy.busyShare.reset(); })
                                            << L{"overlapping-neighbours", "faster-band", "quieter-channel"};
    QTest::newRow("survey readings that make no share") << crowded([](WifiAir &a) {
        a.occupancy.state = ChannelOccupancy::State::Unknown;
    }) << L{"overlapping-neighbours", "faster-band", "quieter-channel"};
    QTest::newRow("overlapping neighbour at -82 dBm") << crowded([](WifiAir &a) {
        a.summary.strongestOverlapping->signalMbm = -8200;
    }) << allAir;
    QTest::newRow("overlapping neighbour at -83 dBm") << crowded([](WifiAir &a) {
        a.summary.strongestOverlapping->signalMbm = -8300;
    }) << L{"busy-channel", "faster-band", "quieter-channel"};
    QTest::newRow("no overlapping neighbour") << crowded([](WifiAir &a) {
        a.summary.overlapping = 0;
        a.summary.strongestOverlapping.reset();
    }) << L{"busy-channel", "faster-band", "quieter-channel"};
    QTest::newRow("same network on 5 GHz at -70 dBm") << crowded([](WifiAir &a) {
        a.summary.sameNetworkOtherBand->signalMbm = -7000;
    }) << allAir;
    QTest::newRow("same network on 5 GHz at -71 dBm") << crowded([](WifiAir &a) {
        a.summary.sameNetworkOtherBand->signalMbm = -7100;
    }) << L{"busy-channel", "overlapping-neighbours", "quieter-channel"};
    QTest::newRow("no quieter channel") << crowded([](WifiAir &a) { a.summary.quieterChannel.reset(); })
                                        << L{"busy-channel", "overlapping-neighbours", "faster-band"};
    // On 5 GHz neither overlapping 2.4 GHz channels nor a faster band speak.
    QTest::newRow("busy 5 GHz channel") << crowded([](WifiAir &a) { a.channel = ChannelSpan::of(5180, 20, 5180); })
                                        << L{"busy-channel"};
    QTest::newRow("radio not connected") << crowded([](WifiAir &a) { a.connected = false; }) << L{};
    QTest::newRow("no radio") << crowded([](WifiAir &a) { a = WifiAir(); }) << L{};
    QTest::newRow("slow on a crowded 2.4 GHz channel")
        << crowded([](WifiAir &) {}, rate(2 * mbit, 0.5))
        << L{"slow-link", "narrow-channel", "busy-channel", "overlapping-neighbours", "faster-band", "quieter-channel"};
    // The peer's air: its channel is measured from its answer to the
    // search, so a busy channel counts only when that answer was this
    // check's.
    QTest::newRow("peer's crowded air") << peerCrowded(3.0) << allPeerAir;
    QTest::newRow("peer's busy channel since an earlier search")
        << peerCrowded(11.1, [](WifiAir &) {}, searchUnanswered())
        << L{"multicast-blocked", "peer-overlapping-neighbours", "peer-faster-band", "peer-quieter-channel"};
    QTest::newRow("peer's channel with no search answered")
        << peerCrowded(std::nullopt) << L{"peer-overlapping-neighbours", "peer-faster-band", "peer-quieter-channel"};
    QTest::newRow("peer's busy 5 GHz channel")
        << peerCrowded(3.0, [](WifiAir &a) { a.channel = ChannelSpan::of(5180, 20, 5180); }) << L{"peer-busy-channel"};
    QTest::newRow("peer has no radio") << peerCrowded(3.0, [](WifiAir &a) { a = WifiAir(); }) << L{};
    QTest::newRow("peer of a version that tells no air") << peerTold(3.0, -50) << L{};
    QTest::newRow("peer's air without its facts") << [] {
        CheckReport r = peerCrowded(3.0);
        r.peerFacts.answer = PeerFacts::Answer::Unreadable;
        return r;
    }() << L{};
    QTest::newRow("both crowded") << peerCrowded(3.0, [](WifiAir &) {}, crowded()) << allAir + allPeerAir;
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

    const QStringList lossy = Diagnosis::explain(rate(2 * mbit, 32.5, 400));
    QVERIFY2(lossy.first().contains(QStringLiteral("(32.5 % lost)")), qPrintable(lossy.first()));

    for (const QString &text : Diagnosis::explain(measurement(Measurement::Failed)))
        QVERIFY(!text.contains(QLatin1Char('{')));

    const QStringList queue = Diagnosis::explain(withLatency(latency(1.2), latency(380)));
    QVERIFY2(queue.first().contains(QStringLiteral("grow from 1.2 ms to 380 ms")), qPrintable(queue.first()));
    QVERIFY2(queue.first().contains(QStringLiteral("whenever something downloads.")), qPrintable(queue.first()));
    const QStringList uploads = Diagnosis::explain(withLatency(LatencyFigures(), latency(5), filling(0.4, 410)));
    QVERIFY2(uploads.first().contains(QStringLiteral("grow from 0.4 ms to 410 ms")), qPrintable(uploads.first()));
    QVERIFY2(uploads.first().contains(QStringLiteral("whenever something uploads.")), qPrintable(uploads.first()));
    const QStringList both = Diagnosis::explain(withLatency(latency(1), latency(300), latency(420)));
    QVERIFY2(both.first().contains(QStringLiteral("to 300 ms")), qPrintable(both.first()));
    QVERIFY2(both.first().contains(QStringLiteral("whenever something downloads or uploads.")), qPrintable(both.first()));
    const QStringList narrow = Diagnosis::explain(onWifi(-82, 2437, 20, rate(2 * mbit, 0.5)));
    QCOMPARE(narrow.size(), 3);
    QVERIFY2(narrow.at(1).contains(QStringLiteral("poor (-82 dBm)")), qPrintable(narrow.at(1)));
    QVERIFY2(narrow.at(2).contains(QStringLiteral("on 2.4 GHz with a 20 MHz channel")), qPrintable(narrow.at(2)));

    const QStringList weaker = Diagnosis::explain(peerTold(std::nullopt, -72, onWifi(-50)));
    QVERIFY2(weaker.first().contains(QStringLiteral("(-72 dBm) is much weaker than this machine's (-50 dBm)")),
             qPrintable(weaker.first()));
    const QStringList farBelow = Diagnosis::explain(linkRates(866.7, 0, 52.4e6));
    QVERIFY2(farBelow.first().contains(QStringLiteral("carried 52.4 Mbit/s, far below the 867 Mbit/s")),
             qPrintable(farBelow.first()));

    CheckReport asymmetric = rate(60e6, 0);
    asymmetric.upload = BandwidthResult{BandwidthResult::Outcome::Measured, 5e6, {}};
    const QStringList slowUp = Diagnosis::explain(asymmetric);
    QCOMPARE(slowUp.size(), 1);
    QVERIFY2(slowUp.first().contains(QStringLiteral("(5 Mbit/s) than it receives (60 Mbit/s)")), qPrintable(slowUp.first()));
}

// A multicast finding names a firewall on the peer wherever the evidence
// leaves it possible: whenever the peer's SSDP port may not have received
// this machine's search. Once the peer answered the search, its firewall
// let it in, and the finding looks elsewhere.
void TestDiagnosis::peerFirewallNamed_data()
{
    QTest::addColumn<CheckReport>("report");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<bool>("named");

    CheckReport older = searchUnanswered();
    older.peerFacts.answer = PeerFacts::Answer::NotOffered;
    QTest::newRow("nothing either way") << upnp(false, false) << "multicast-blocked" << true;
    QTest::newRow("older peer tells nothing") << older << "multicast-blocked" << true;
    QTest::newRow("peer answered no search") << peerTold(std::nullopt, 0, searchUnanswered()) << "multicast-blocked" << true;
    QTest::newRow("announcements come, no answer") << upnp(false, true) << "peer-drops-ssdp" << true;
    QTest::newRow("answers come, no announcements") << upnp(true, false) << "local-drops-ssdp" << false;
    QTest::newRow("peer answered, nothing came back")
        << peerTold(3.0, 0, searchUnanswered()) << "local-drops-ssdp-answers" << false;
}

void TestDiagnosis::peerFirewallNamed()
{
    QFETCH(CheckReport, report);
    QFETCH(QString, finding);
    QFETCH(bool, named);

    const QStringList ids = Diagnosis::findings(report);
    const qsizetype at = ids.indexOf(finding);
    QVERIFY2(at >= 0, qPrintable(ids.join(QLatin1Char(' '))));
    const QString text = Diagnosis::explain(report).at(at);
    QVERIFY2(text.contains(QStringLiteral("firewall on the peer")) == named, qPrintable(text));
}

void TestDiagnosis::airTextsNameTheNetworks()
{
    const QStringList own = Diagnosis::explain(crowded());
    QCOMPARE(own.size(), 4);
    QCOMPARE(own.at(0),
             QStringLiteral("This machine's Wi-Fi channel 6 was busy 62 % of the time before the measurement, shared "
                            "with 2 other networks on it and 2 networks overlapping it (the loudest, "
                            "\"cafe\\x0d\\x0a\\x1b[2J\\xff\", at -60 dBm): what others send there takes air time from "
                            "the link, which then carries less than its signal allows. A less busy channel or band for "
                            "that access point helps."));
    QVERIFY2(own.at(1).startsWith(QStringLiteral("This machine's channel 6 on 2.4 GHz is overlapped by 2 networks on "
                                                 "channels next to it (the loudest, \"flat3\" on channel 7, at -66 dBm)")),
             qPrintable(own.at(1)));
    QVERIFY2(own.at(2).startsWith(QStringLiteral("This machine is connected on 2.4 GHz, though its network \"home\" is "
                                                 "also offered on 5 GHz channel 36, heard at -62 dBm")),
             qPrintable(own.at(2)));
    QVERIFY2(own.at(3).startsWith(QStringLiteral("Around this machine, channel 1 is clearly quieter than the link's "
                                                 "channel 6")),
             qPrintable(own.at(3)));

    const QStringList peer = Diagnosis::explain(peerCrowded(3.0));
    QCOMPARE(peer.size(), 4);
    QVERIFY2(peer.at(0).startsWith(QStringLiteral("The peer's Wi-Fi channel 6 was busy 62 %")), qPrintable(peer.at(0)));
    QVERIFY2(peer.at(2).contains(QStringLiteral("Let the peer prefer it")), qPrintable(peer.at(2)));
    QVERIFY2(peer.at(3).contains(QStringLiteral("Moving the peer's access point to channel 1")), qPrintable(peer.at(3)));

    // A busy channel with nobody else heard on it.
    const QStringList alone = Diagnosis::explain(crowded([](WifiAir &a) {
        a.channel = ChannelSpan::of(5180, 20, 5180);
        a.summary = AirSummary();
    }));
    QCOMPARE(alone.size(), 1);
    QVERIFY2(alone.first().contains(QStringLiteral("62 % of the time before the measurement, though no other network "
                                                   "was heard on it or overlapping it (the access point's other clients, "
                                                   "or devices that are not Wi-Fi, take that time): what others send")),
             qPrintable(alone.first()));

    // Names are shown, never read for words.
    const QStringList named = Diagnosis::explain(crowded([](WifiAir &a) {
        a.summary.strongestOnChannel->ssid = "{air.quieter}{peer}";
    }));
    QVERIFY2(named.first().contains(QStringLiteral("(the loudest, \"{air.quieter}{peer}\", at -60 dBm)")),
             qPrintable(named.first()));
}

QTEST_GUILESS_MAIN(TestDiagnosis)
#include "tst_diagnosis.moc"
