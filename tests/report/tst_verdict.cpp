#include "report/CheckReport.h"
#include "report/Verdict.h"

#include <QTest>

Q_DECLARE_METATYPE(CheckReport)

// The verdict as a table over results: the level each kind of check comes
// to, and the reason it gives first.
class TestVerdict : public QObject
{
    Q_OBJECT

private slots:
    void levels_data();
    void levels();
    void names();
};

namespace {
using Outcome = CheckReport::Outcome;
using Measurement = BandwidthResult::Outcome;
using Level = Verdict::Level;
const double mbit = 1048576.0;

// Every stage passed, 50 Mbit/s down and 20 up, without loss.
CheckReport passed()
{
    CheckReport r;
    r.peer = QStringLiteral("192.0.2.2");
    r.upnp.outcome = r.ports.outcome = r.bandwidthStage.outcome = Outcome::Passed;
    r.mSearchReceived = r.notifyReceived = true;
    r.bandwidth = BandwidthResult{Measurement::Measured, 50e6, {}};
    r.upload = BandwidthResult{Measurement::Measured, 20e6, {}};
    return r;
}

CheckReport measured(double bitsPerSec, double linkLossPercent, CheckReport r = passed())
{
    r.bandwidth.bitsPerSec = bitsPerSec;
    r.bandwidth.figures.settled.linkLossPercent = linkLossPercent;
    return r;
}

LatencyFigures roundTrips(double medianMs)
{
    LatencyFigures f;
    f.sent = f.received = 20;
    f.minMs = f.medianMs = f.p90Ms = f.maxMs = medianMs;
    return f;
}

CheckReport deepQueue(CheckReport r = passed())
{
    r.latencyIdle = roundTrips(0.4);
    r.latencyDownload = roundTrips(399);
    return r;
}

// This machine's signal and the peer's, 0 for none (on a wire).
CheckReport radioSignals(int ownDbm, int peerDbm, CheckReport r = passed())
{
    if (ownDbm < 0) {
        r.wifiAtStart.radio = r.wifiAtStart.connected = true;
        r.wifiAtStart.signalDbm = ownDbm;
        r.wifiAtStart.frequencyMHz = 5180;
        r.wifiAtEnd = r.wifiAtStart;
    }
    if (peerDbm < 0) {
        r.peerFacts.answer = PeerFacts::Answer::Offered;
        r.peerFacts.wifi.radio = r.peerFacts.wifi.connected = true;
        r.peerFacts.wifi.signalDbm = peerDbm;
    }
    return r;
}
} // namespace

void TestVerdict::levels_data()
{
    QTest::addColumn<CheckReport>("report");
    QTest::addColumn<Level>("level");
    QTest::addColumn<QString>("reason");

    // Good: every stage passed and nothing of weight was found.
    QTest::newRow("all passed") << passed() << Level::Good
                                << "every stage passed, 50 Mbit/s from the peer and 20 Mbit/s to it.";
    QTest::newRow("older peer, no upload") << [] {
        CheckReport r = passed();
        r.upload.outcome = Measurement::NotOffered;
        return r;
    }() << Level::Good << "every stage passed, 50 Mbit/s from the peer.";
    QTest::newRow("fair signals are no problem") << radioSignals(-75, -75) << Level::Good
                                                 << "every stage passed, 50 Mbit/s from the peer and 20 Mbit/s to it.";
    QTest::newRow("a slower upload is no problem") << [] {
        CheckReport r = passed();
        r.upload.bitsPerSec = 5e6;
        return r;
    }() << Level::Good << "every stage passed, 50 Mbit/s from the peer and 5 Mbit/s to it.";
    QTest::newRow("loss from probing only") << [] {
        CheckReport r = passed();
        r.bandwidth.figures.settled.probingLossPercent = 17;
        return r;
    }() << Level::Good << "every stage passed, 50 Mbit/s from the peer and 20 Mbit/s to it.";

    // Works, with problems: a finding of weight in a check that passed.
    QTest::newRow("deep queue") << deepQueue() << Level::Problems
                                << "round trips grow from 0.4 ms to 399 ms under load, so calls and games stutter.";
    QTest::newRow("slow, lossy") << measured(2 * mbit, 30) << Level::Problems
                                 << "the link is slow (2.1 Mbit/s) and loses 30.0 % of its datagrams.";
    QTest::newRow("fast, lossy") << measured(50e6, 12.5) << Level::Problems
                                 << "the link loses 12.5 % of its datagrams.";
    QTest::newRow("slow") << measured(3e6, 0) << Level::Problems << "the link is slow: 3 Mbit/s.";
    QTest::newRow("far below the link rate") << [] {
        CheckReport r = radioSignals(-50, 0);
        r.wifiAtStart.receive.mbitPerSec = 866.7;
        return r;
    }() << Level::Problems << "the link carries 50 Mbit/s, far below the 867 Mbit/s its Wi-Fi rates allow.";
    QTest::newRow("poor signal here") << radioSignals(-82, 0) << Level::Problems
                                      << "this machine's Wi-Fi signal is poor (-82 dBm).";
    QTest::newRow("poor signal at the peer") << radioSignals(0, -81) << Level::Problems
                                             << "the peer's Wi-Fi signal is poor (-81 dBm).";
    QTest::newRow("peer poor and much weaker") << radioSignals(-50, -85) << Level::Problems
                                               << "the peer's Wi-Fi signal is poor (-85 dBm).";
    QTest::newRow("peer much weaker, but only fair") << radioSignals(-50, -72) << Level::Good
        << "every stage passed, 50 Mbit/s from the peer and 20 Mbit/s to it.";
    // The queue goes first: it is what people notice.
    QTest::newRow("slow behind a deep queue") << deepQueue(measured(2.9e6, 0)) << Level::Problems
        << "round trips grow from 0.4 ms to 399 ms under load, so calls and games stutter.";

    // Failed: a stage failed, or the check did not end.
    QTest::newRow("interrupted") << [] {
        CheckReport r = passed();
        r.interrupted = true;
        r.bandwidthStage.outcome = Outcome::Stopped;
        return r;
    }() << Level::Failed << "the check was stopped before it ended.";
    QTest::newRow("network changed") << [] {
        CheckReport r;
        r.upnp.outcome = Outcome::Stopped;
        return r;
    }() << Level::Failed << "this machine's network changed during the check.";
    QTest::newRow("nothing at the address") << [] {
        CheckReport r;
        r.peer = QStringLiteral("192.0.2.99");
        r.upnp.outcome = r.ports.outcome = Outcome::Failed;
        r.tcpFailedPorts = {8557, 8558, 9527, 9528};
        r.udpProbed = false;
        r.certainCause = TcpClients::FailureCause::Unreachable;
        r.bandwidth.outcome = r.upload.outcome = Measurement::NoPort;
        r.bandwidthStage.outcome = Outcome::Failed;
        return r;
    }() << Level::Failed << "nothing answers at 192.0.2.99.";
    QTest::newRow("multicast blocked") << [] {
        CheckReport r = passed();
        r.upnp.outcome = Outcome::Failed;
        r.mSearchReceived = r.notifyReceived = false;
        return r;
    }() << Level::Failed << "multicast does not pass between the two machines.";
    QTest::newRow("upload blocked") << [] {
        CheckReport r = passed();
        r.bandwidthStage.outcome = Outcome::Failed;
        r.upload = BandwidthResult{Measurement::Failed, 0, {}};
        return r;
    }() << Level::Failed << "this machine's measurement data did not reach the peer.";
    // A failed check stays failed whatever else it found.
    QTest::newRow("failed ports behind a deep queue") << [] {
        CheckReport r = deepQueue();
        r.ports.outcome = Outcome::Failed;
        r.udpFailedPorts = {6970};
        return r;
    }() << Level::Failed << "UDP does not reach the peer.";
    QTest::newRow("a failure no finding explains") << [] {
        CheckReport r = passed();
        r.bandwidthStage.outcome = Outcome::Failed;
        return r;
    }() << Level::Failed << "the bandwidth check failed.";
    QTest::newRow("nothing run") << CheckReport() << Level::Failed << "the UPnP check failed.";
}

void TestVerdict::levels()
{
    QFETCH(CheckReport, report);
    QFETCH(Level, level);
    QFETCH(QString, reason);

    const Verdict verdict = Verdict::of(report);
    QCOMPARE(verdict.level, level);
    QCOMPARE(verdict.reason, reason);
    QCOMPARE(verdict.headline(), Verdict::title(level) + QStringLiteral(": ") + reason);
    // Exit statuses stay: a check with problems still passed.
    QCOMPARE(report.passed(), level != Level::Failed);
}

void TestVerdict::names()
{
    for (const Level level : {Level::Good, Level::Problems, Level::Failed})
        QCOMPARE(Verdict::fromName(Verdict::name(level)), level);
    QCOMPARE(Verdict::name(Level::Problems), QStringLiteral("problems"));
    QCOMPARE(Verdict::fromName(QStringLiteral("passed")), std::nullopt);
    QCOMPARE(Verdict::fromName(QString()), std::nullopt);
}

QTEST_GUILESS_MAIN(TestVerdict)
#include "tst_verdict.moc"
