#include "check/TestPortHolder.h"
#include "TestLength.h"
#include "gui/DorselDiagnosisTool.h"
#include "gui/ProgressWidget.h"
#include "bandwidth/BandwidthUdpTester.h"

#include "harness/NetLab.h"
#include "harness/ProgramInHost.h"
#include "report/CheckReport.h"
#include "report/Diagnosis.h"
#include "report/ReportTerms.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>


#include <algorithm>
#include <functional>

// The whole program between real hosts: the peer is the program itself,
// started in lab host 1 with a home folder of its own; the checking side is
// the window in host 0 (or, for closing mid-check, a program of its own),
// driven as a user would. Each scenario is its own CTest test.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void healthyLink();
    void shapedTo4Mbit();
    void shapedTo2Mbit();
    void peerAbsent();
    void multicastDropped();
    void udpEchoDropped();
    void tcpPortHeld();
    void networkChangeDuringUpnp();
    void servedSide();
    void closedMidCheck();
    void peerKilledInUpnpStage();
    void peerKilledInPortStage();
    void peerKilledInBandwidthStage();
    void peerKilledInUpload();

private:
    std::unique_ptr<NetLab> lab;
};

namespace {

const int checkingHost = 0;
const int peerHost = 1;
const QString checkingAddress = QStringLiteral("192.0.2.1");
const QString peerAddress = QStringLiteral("192.0.2.2");

const int upnpStageMs = 35000;
// 40 s each way.
const int bandwidthStageMs = 100000;
const int wholeCheckMs = 150000;

QString screenshotPath(const QString &name)
{
    const QDir folder(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.filePath(name);
}

// The peer program in its host, once it serves; null when it does not.
std::unique_ptr<ProgramInHost> servingPeer(NetLab &lab)
{
    auto peer = std::make_unique<ProgramInHost>(lab, peerHost, checkingHost, QStringLiteral(DORSEL_PROGRAM));
    if (!peer->started() || !peer->serving())
        return nullptr;
    return peer;
}

// Both legs of the link shaped to `rate` with a queue of `queue`.
bool shapeBothWays(NetLab &lab, const QString &rate, const QString &queue)
{
    for (const int host : {checkingHost, peerHost}) {
        if (lab.runOutside(QStringLiteral("tc qdisc add dev %1 root tbf rate %2 burst 32kbit latency %3")
                               .arg(lab.legName(host), rate, queue)) != 0)
            return false;
    }
    return true;
}

// A healthy link, held to a modest rate with a shallow queue: unshaped, a
// measurement would take a core of a busy test machine.
bool healthyLinkShaped(NetLab &lab)
{
    return shapeBothWays(lab, QStringLiteral("20mbit"), QStringLiteral("10ms"));
}

// The checking window in host 0, read and driven through its widgets.
class CheckingSide
{
public:
    CheckingSide()
    {
        window.resize(640, 520);
        window.show();
        upnp = find<QLabel>("txUpnpResult");
        ports = find<QLabel>("txPortResult");
        bandwidth = find<QLabel>("txBandwidthResult");
        address = find<QLineEdit>("txRemoteIp");
        start = find<QPushButton>("btnStart");
        overlay = window.findChild<ProgressWidget *>();
    }

    void check(const QString &peer)
    {
        address->clear();
        address->setFocus();
        address->setCursorPosition(0);
        QTest::keyClicks(address, peer);
        QTest::mouseClick(start, Qt::LeftButton);
    }

    // Nothing runs: the field takes an address, and Start takes the one it
    // holds (an empty field leaves Start waiting for one).
    bool idle() const
    {
        return address->isEnabled() && overlay->isHidden() && (address->text().isEmpty() || start->isEnabled());
    }

    // Checks the peer and waits until the check has ended.
    bool checkToTheEnd()
    {
        check(peerAddress);
        const bool ended = QTest::qWaitFor([this] { return idle(); }, wholeCheckMs);
        const CheckSequence::CheckResult &result = window.checkSequence().result();
        qInfo("stages: UPnP %lld ms, ports %lld ms, bandwidth %lld ms, %.0f bit/s", result.upnp.durationMs,
              result.port.durationMs, result.bandwidthStage.durationMs, result.bandwidth.bitsPerSec);
        return ended;
    }

    QString overlayText() const
    {
        return overlay->isVisible() ? overlay->findChild<QLabel *>(QStringLiteral("label"))->text() : QString();
    }

    static bool red(QLabel *label) { return label->palette().color(QPalette::WindowText) == QColor(Qt::red); }
    static bool black(QLabel *label) { return label->palette().color(QPalette::WindowText) == QColor(Qt::black); }

    // "green", "yellow", "red" or "" for the bandwidth picture shown, read
    // from the colour of its bars (the strongly coloured pixels), so that a
    // picture shown for the wrong grade is seen.
    QString bandwidthIcon() const
    {
        const QImage shown = bandwidth->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        if (shown.isNull())
            return QString();
        int green = 0, yellow = 0, red = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                if (pixel.alpha() < 128 || pixel.hsvSaturation() < 128)
                    continue;
                const int hue = pixel.hsvHue();
                if (hue < 30 || hue >= 330)
                    ++red;
                else if (hue < 75)
                    ++yellow;
                else if (hue < 170)
                    ++green;
            }
        }
        const int most = std::max({green, yellow, red});
        if (most == 0)
            return QStringLiteral("other");
        return most == green ? QStringLiteral("green") : most == yellow ? QStringLiteral("yellow") : QStringLiteral("red");
    }

    void screenshot(const QString &name) { QVERIFY(window.grab().save(screenshotPath(name))); }

    DorselDiagnosisTool window{TestLength::settings()};
    QLabel *upnp;
    QLabel *ports;
    QLabel *bandwidth;
    QLineEdit *address;
    QPushButton *start;
    ProgressWidget *overlay;

private:
    template <typename T>
    T *find(const char *name) { return window.findChild<T *>(QLatin1String(name)); }
};

// A peer that refuses every TCP port decides the check without the UDP echo.
const QString allTcpPortsFailed = QStringLiteral(
    "TCP port:8557 connect failed\nTCP port:8558 connect failed\nTCP port:9527 connect failed\n"
    "TCP port:9528 connect failed");

} // namespace

void TestEndToEnd::init()
{
    lab = std::make_unique<NetLab>(2);
    NETLAB_VERIFY(*lab);
    // The window's thread stays in the checking host: the components read
    // this machine's addresses and open sockets on it.
    lab->enter(checkingHost);
}

void TestEndToEnd::cleanup()
{
    lab.reset();
}

void TestEndToEnd::healthyLink()
{
    QVERIFY(healthyLinkShaped(*lab));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    CheckingSide side;
    side.check(peerAddress);
    QCOMPARE(side.overlayText(), QStringLiteral("UPnP check..."));
    QVERIFY(!side.start->isEnabled() && !side.address->isEnabled());
    QCOMPARE(side.upnp->text(), QStringLiteral("Waiting..."));
    QCOMPARE(side.ports->text(), QStringLiteral("Waiting..."));
    QCOMPARE(side.bandwidth->text(), QStringLiteral("Waiting..."));

    QTRY_COMPARE_WITH_TIMEOUT(side.upnp->text(), QStringLiteral("Passed"), upnpStageMs);
    QElapsedTimer afterUpnp;
    afterUpnp.start();
    QVERIFY(CheckingSide::black(side.upnp));
    QTRY_COMPARE_WITH_TIMEOUT(side.overlayText(), QStringLiteral("Bandwidth check..."), 10000);
    QCOMPARE(side.ports->text(), QStringLiteral("Passed"));
    QVERIFY(CheckingSide::black(side.ports));

    QTRY_VERIFY_WITH_TIMEOUT(side.idle(), bandwidthStageMs);
    qInfo("idle %lld ms after the UPnP stage", afterUpnp.elapsed());
    QCOMPARE(side.bandwidthIcon(), QStringLiteral("green"));
    QCOMPARE(side.bandwidth->text(), QString());
    side.screenshot(QStringLiteral("e2e-healthy.png"));

    QVERIFY(peer->stop());
    const QByteArray log = peer->log();
    for (const QByteArray line : {"SsdpListenerThread : response M-Search success:192.0.2.1",
                                  "TcpServers : Receive request and response to 192.0.2.1",
                                  "UdpServers : receive data and send data to:192.0.2.1",
                                  "UdpBandwidthServer : Start udp bandwidth test with 192.0.2.1",
                                  "UdpBandwidthServer : Receive stop sending bandwidth data"})
        QVERIFY2(log.contains(line), line.constData());
}

namespace {
// A check whose link is shaped to `rate` each way, ending with the icon it
// earns.
void checkShaped(NetLab &lab, const QString &rate, const QString &icon)
{
    QVERIFY(shapeBothWays(lab, rate, QStringLiteral("400ms")));
    const auto peer = servingPeer(lab);
    QVERIFY(peer);

    CheckingSide side;
    QVERIFY(side.checkToTheEnd());
    QCOMPARE(side.upnp->text(), QStringLiteral("Passed"));
    QCOMPARE(side.ports->text(), QStringLiteral("Passed"));
    QCOMPARE(side.bandwidthIcon(), icon);
}
}

void TestEndToEnd::shapedTo4Mbit()
{
    checkShaped(*lab, QStringLiteral("4mbit"), QStringLiteral("yellow"));
}

void TestEndToEnd::shapedTo2Mbit()
{
    checkShaped(*lab, QStringLiteral("2mbit"), QStringLiteral("red"));
}

void TestEndToEnd::peerAbsent()
{
    CheckingSide side;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(side.checkToTheEnd());
    // Decided by the refused ports, without the whole UPnP wait.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(side.upnp->text(), QStringLiteral("Can not receive M-Search reply\nCan not receive multicast"));
    QVERIFY(CheckingSide::red(side.upnp));
    QCOMPARE(side.ports->text(), allTcpPortsFailed);
    QVERIFY(CheckingSide::red(side.ports));
    QCOMPARE(side.bandwidth->text(), QStringLiteral("failed, no port can test!"));
    QVERIFY(CheckingSide::red(side.bandwidth));
    side.screenshot(QStringLiteral("e2e-peer-absent.png"));
}

// As an access point with client isolation: no multicast in or out of the
// peer's host, unicast passes.
void TestEndToEnd::multicastDropped()
{
    QVERIFY(healthyLinkShaped(*lab));
    QCOMPARE(lab->firewall(peerHost, {QStringLiteral("in ip daddr 224.0.0.0/4 drop"),
                                      QStringLiteral("out ip daddr 224.0.0.0/4 drop")}), 0);
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    CheckingSide side;
    QVERIFY(side.checkToTheEnd());

    QCOMPARE(side.upnp->text(), QStringLiteral("Can not receive M-Search reply\nCan not receive multicast"));
    QVERIFY(CheckingSide::red(side.upnp));
    QCOMPARE(side.ports->text(), QStringLiteral("Passed"));
    QVERIFY(CheckingSide::black(side.ports));
    QCOMPARE(side.bandwidthIcon(), QStringLiteral("green"));
    side.screenshot(QStringLiteral("e2e-multicast-dropped.png"));
}

void TestEndToEnd::udpEchoDropped()
{
    QVERIFY(healthyLinkShaped(*lab));
    QCOMPARE(lab->firewall(peerHost, {QStringLiteral("in udp dport 6970 drop")}), 0);
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    CheckingSide side;
    QVERIFY(side.checkToTheEnd());

    QCOMPARE(side.upnp->text(), QStringLiteral("Passed"));
    QCOMPARE(side.ports->text(), QStringLiteral("UDP port:6970 connect failed"));
    QVERIFY(CheckingSide::red(side.ports));
    QCOMPARE(side.bandwidthIcon(), QStringLiteral("green"));
}

void TestEndToEnd::tcpPortHeld()
{
    // Another program holds the first test port before the window starts.
    QProcess holder;
    holder.start(QStringLiteral("socat"), {QStringLiteral("-u"), QStringLiteral("TCP-LISTEN:8557"),
                                           QStringLiteral("OPEN:/dev/null")});
    QVERIFY(holder.waitForStarted());
    QVERIFY(waitInHost(*lab, checkingHost, QStringLiteral("ss -ltn | grep -q ':8557 '")));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    CheckingSide side;
    // Told once the program there has not greeted as this one would.
    QTRY_COMPARE_WITH_TIMEOUT(side.ports->text(), QStringLiteral("Can not listen TCP port:8557"),
                              TestPortHolder::waitMs + 2000);
    QVERIFY(CheckingSide::red(side.ports));
    QVERIFY(side.idle());

    side.check(peerAddress);
    QCOMPARE(side.ports->text(), QStringLiteral("Waiting..."));
    QVERIFY(CheckingSide::black(side.ports));
    QTRY_COMPARE_WITH_TIMEOUT(side.ports->text(), QStringLiteral("Passed"), upnpStageMs + 10000);
    QVERIFY(CheckingSide::black(side.ports));
    holder.kill();
    holder.waitForFinished();
}

void TestEndToEnd::networkChangeDuringUpnp()
{
    // No multicast reaches the peer at first, so the UPnP stage waits.
    QCOMPARE(lab->firewall(peerHost, {QStringLiteral("in ip daddr 224.0.0.0/4 drop")}), 0);
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);

    CheckingSide side;
    side.check(peerAddress);
    QCOMPARE(side.overlayText(), QStringLiteral("UPnP check..."));
    QCOMPARE(lab->run(checkingHost, QStringLiteral("ip addr add 192.0.2.77/24 dev eth0")), 0);
    QElapsedTimer sinceChange;
    sinceChange.start();

    const QString changed = QStringLiteral("Network changed!");
    QTRY_COMPARE_WITH_TIMEOUT(side.upnp->text(), changed, 15000);
    qInfo("noticed %lld ms after the change", sinceChange.elapsed());
    for (QLabel *label : {side.upnp, side.ports, side.bandwidth}) {
        QCOMPARE(label->text(), changed);
        QVERIFY(CheckingSide::red(label));
    }
    QVERIFY(side.idle());
    QCOMPARE(side.window.checkSequence().stage(), CheckSequence::Stage::Stopped);

    // The renewed UPnP components work: a new check passes its UPnP stage.
    QCOMPARE(lab->run(peerHost, QStringLiteral("nft delete table inet lab")), 0);
    side.check(peerAddress);
    QCOMPARE(side.overlayText(), QStringLiteral("UPnP check..."));
    QTRY_COMPARE_WITH_TIMEOUT(side.upnp->text(), QStringLiteral("Passed"), upnpStageMs);
    QTRY_COMPARE_WITH_TIMEOUT(side.ports->text(), QStringLiteral("Passed"), 10000);
}

// The window serves a measurement of a client in the peer's host.
void TestEndToEnd::servedSide()
{
    CheckingSide side;
    BandwidthUdpTester client;
    QSignalSpy measured(&client, &BandwidthUdpTester::testResult);
    QSignalSpy failed(&client, &BandwidthUdpTester::testFailed);
    lab->enter(peerHost);
    client.startTest(QHostAddress(checkingAddress), 8557);
    lab->enter(checkingHost);

    QTRY_COMPARE_WITH_TIMEOUT(side.overlayText(), QStringLiteral("Testing bandwidth width 192.0.2.2 ..."), 5000);
    QVERIFY(!side.start->isEnabled() && !side.address->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(measured.count() + failed.count() == 1, bandwidthStageMs);
    QCOMPARE(measured.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(side.idle(), 5000);
}

// Closing the window while it measures: the program ends within a few
// seconds and leaves a complete log file.
void TestEndToEnd::closedMidCheck()
{
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);
    ProgramInHost checker(*lab, checkingHost, checkingHost, QStringLiteral(DORSEL_CHECKSIDE), {peerAddress});
    QVERIFY(checker.started());

    qint64 endedAtMs = 0;
    connect(&checker.process, &QProcess::finished, [&] { endedAtMs = QDateTime::currentMSecsSinceEpoch(); });
    QByteArray output;
    auto closedOrEnded = [&] {
        output += checker.process.readAllStandardOutput();
        return output.contains('\n') || checker.process.state() == QProcess::NotRunning;
    };
    QTRY_VERIFY_WITH_TIMEOUT(closedOrEnded(), wholeCheckMs);
    QVERIFY2(output.startsWith("closing "), qPrintable(QStringLiteral("ended early: %1").arg(checker.process.exitCode())));
    QTRY_VERIFY_WITH_TIMEOUT(endedAtMs > 0, 10000);
    const qint64 closedAtMs = output.mid(8).trimmed().toLongLong();
    qInfo("ended %lld ms after the window was closed", endedAtMs - closedAtMs);
    QVERIFY(endedAtMs - closedAtMs < 5000);
    QCOMPARE(checker.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(checker.process.exitCode(), 0);

    const QByteArray log = checker.log();
    QVERIFY(log.endsWith('\n'));
    for (const QByteArray line : {"SsdpListenerThread : receive notify:192.0.2.2",
                                  "TcpClients : Receive reply, port:8557",
                                  "UdpClients : Receive reply, port:6970",
                                  "BandwidthUdpTester : Start UDP bandwidth test!"})
        QVERIFY2(log.contains(line), line.constData());

    // The check it was running left its report, marked interrupted.
    const QDir folder(checker.logFolder());
    const QStringList reports = folder.entryList({QStringLiteral("DorselDiagnosisTool-report-*.json")}, QDir::Files);
    QCOMPARE(reports.size(), 1);
    QFile file(folder.filePath(reports.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(report.value(QStringLiteral("interrupted")).toBool(), true);
    QCOMPARE(report.value(QStringLiteral("passed")).toBool(), false);
    QCOMPARE(report.value(QStringLiteral("bandwidth")).toObject().value(QStringLiteral("result")).toString(),
             QStringLiteral("stopped"));
}

namespace {
// The peer program killed outright once `stageBegun` holds: the check ends
// in bounded time, the window is ready again, and `expect` sees the labels.
void checkWithPeerKilled(NetLab &lab, const std::function<bool(const CheckingSide &)> &stageBegun,
                         const std::function<void(const CheckingSide &)> &expect)
{
    const auto peer = servingPeer(lab);
    QVERIFY(peer);
    CheckingSide side;
    side.check(peerAddress);
    QTRY_VERIFY_WITH_TIMEOUT(stageBegun(side), wholeCheckMs);
    peer->process.kill();
    QElapsedTimer sinceKill;
    sinceKill.start();
    QTRY_VERIFY_WITH_TIMEOUT(side.idle(), wholeCheckMs);
    qInfo("the check ended %lld ms after the peer was killed", sinceKill.elapsed());
    expect(side);
}

const QString bandwidthFailed = QStringLiteral("Test bandwidth failed!\nplease test again!");
}

// The peer's announcements dropped on their way in hold the UPnP stage open
// for its 30 seconds; the kill lands while the window says so.
void TestEndToEnd::peerKilledInUpnpStage()
{
    QCOMPARE(lab->firewall(checkingHost, {QStringLiteral("in ip daddr 224.0.0.0/4 drop")}), 0);
    checkWithPeerKilled(
        *lab, [](const CheckingSide &side) { return side.overlayText() == QStringLiteral("UPnP check..."); },
        [](const CheckingSide &side) {
            QVERIFY(CheckingSide::red(side.upnp));
            // The ports are probed alongside the UPnP wait, so they may have
            // answered before the kill; the measurement cannot have.
            const QStringList failures{bandwidthFailed, QStringLiteral("failed, no port can test!")};
            QVERIFY2(failures.contains(side.bandwidth->text()), qPrintable(side.bandwidth->text()));
            QCOMPARE(side.bandwidth->text() == failures.last(), side.ports->text().count(QStringLiteral("TCP port:")) == 4);
            QVERIFY(CheckingSide::red(side.bandwidth));
        });
}

// The echo port dropped at the peer holds the port stage open for the UDP
// probe's 20 seconds; the kill lands while the window says so.
void TestEndToEnd::peerKilledInPortStage()
{
    QCOMPARE(lab->firewall(peerHost, {QStringLiteral("in udp dport 6970 drop")}), 0);
    checkWithPeerKilled(
        *lab, [](const CheckingSide &side) { return side.overlayText() == QStringLiteral("Port check..."); },
        [](const CheckingSide &side) {
            QCOMPARE(side.upnp->text(), QStringLiteral("Passed"));
            QCOMPARE(side.ports->text(), QStringLiteral("UDP port:6970 connect failed"));
            QVERIFY(CheckingSide::red(side.ports));
            QCOMPARE(side.bandwidth->text(), bandwidthFailed);
            QVERIFY(CheckingSide::red(side.bandwidth));
        });
}

void TestEndToEnd::peerKilledInBandwidthStage()
{
    checkWithPeerKilled(
        *lab, [](const CheckingSide &side) { return side.overlayText() == QStringLiteral("Bandwidth check..."); },
        [](const CheckingSide &side) {
            QCOMPARE(side.upnp->text(), QStringLiteral("Passed"));
            QCOMPARE(side.ports->text(), QStringLiteral("Passed"));
            QCOMPARE(side.bandwidth->text(), bandwidthFailed);
            QVERIFY(CheckingSide::red(side.bandwidth));
        });
}

// Killed a few seconds into the upload, once this machine's data has
// reached it: the upload ends as the peer's stop, which the diagnosis
// tells as such, not as a firewall.
void TestEndToEnd::peerKilledInUpload()
{
    QVERIFY(healthyLinkShaped(*lab));
    const auto peer = servingPeer(*lab);
    QVERIFY(peer);
    CheckingSide side;
    QSignalSpy uploadStarted(&side.window.checkSequence(), &CheckSequence::uploadStarted);
    side.check(peerAddress);
    QTRY_COMPARE_WITH_TIMEOUT(uploadStarted.size(), 1, wholeCheckMs);
    QTest::qWait(3000);
    peer->process.kill();
    QTRY_VERIFY_WITH_TIMEOUT(side.idle(), wholeCheckMs);
    const BandwidthResult &upload = side.window.checkSequence().result().upload;
    qInfo("upload %s after %lld bytes reached the peer", qPrintable(ReportTerms::measurementName(upload.outcome)),
          upload.figures.totalBytes);
    QCOMPARE(upload.outcome, BandwidthResult::Outcome::Failed);
    QCOMPARE(upload.figures.earlyEnd, BandwidthFigures::EarlyEnd::PeerStopped);
    QVERIFY(upload.figures.totalBytes > 0);
    CheckReport report;
    report.upload = upload;
    const QStringList findings = Diagnosis::findings(report);
    QVERIFY2(findings.contains(QStringLiteral("peer-stopped-receiving")), qPrintable(findings.join(' ')));
    QVERIFY(!findings.contains(QStringLiteral("upload-data-blocked")));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
