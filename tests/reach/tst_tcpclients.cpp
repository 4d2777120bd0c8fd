#include "ScriptedTcpPeer.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "wire/ServiceProtocol.h"
#include "reach/TcpClients.h"
#include "service/TcpServers.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using PeerScripts = QList<int>;

namespace {
const int prober = 0;
const int peerHost = 1;
// Any outcome that is not the 30-second time-out comes well within this.
const int quickOutcomeMs = 20000;
// Long enough for a stray second signal to show.
const int settleMs = 1500;

QList<int> sorted(QList<int> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList textsOf(const QList<LogCapture::Line> &lines)
{
    QStringList texts;
    for (const LogCapture::Line &line : lines) {
        if (line.level == LogSystem::MajorMsg)
            texts.append(line.text);
    }
    return texts;
}
}

// The TCP port probe against scripted and absent peers; the 30-second
// time-out has its own executable.
class TestTcpClients : public QObject
{
    Q_OBJECT

private slots:
    void realServiceOnAllPorts();
    void scriptedPorts_data();
    void scriptedPorts();
    void absentPeer_data();
    void absentPeer();
    void secondRunStartsFresh();

private:
    // Starts one scripted peer per test port in host `host`.
    static bool startPeers(NetLab &lab, int host, const PeerScripts &scripts,
                           std::vector<std::unique_ptr<ScriptedTcpPeer>> *peers);
    static QList<QVariant> probeOnce(NetLab &lab, const QString &peer);
};

bool TestTcpClients::startPeers(NetLab &lab, int host, const PeerScripts &scripts,
                                std::vector<std::unique_ptr<ScriptedTcpPeer>> *peers)
{
    NetLab::Scope in(lab, host);
    for (int i = 0; i < scripts.size(); ++i) {
        peers->push_back(std::make_unique<ScriptedTcpPeer>(ScriptedTcpPeer::Script(scripts.at(i))));
        if (!peers->back()->listen(quint16(ServiceProtocol::ports.at(i))))
            return false;
    }
    return true;
}

// Runs one probe from the prober's host and gives the arguments of its one
// connectFinished(); empty when the run did not start, did not end in time
// or signalled more than once. The prober stays in its host throughout: a
// refused connection is retried with a new socket.
QList<QVariant> TestTcpClients::probeOnce(NetLab &lab, const QString &peer)
{
    NetLab::Scope in(lab, prober);
    TcpClients probe;
    QSignalSpy finished(&probe, &TcpClients::connectFinished);
    // With no route at all the outcome comes before startConnect() returns.
    if (probe.startConnect(QHostAddress(peer)) != 0 || (finished.isEmpty() && !finished.wait(quickOutcomeMs)))
        return {};
    QTest::qWait(settleMs);
    return finished.count() == 1 ? finished.first() : QList<QVariant>();
}

void TestTcpClients::realServiceOnAllPorts()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    std::unique_ptr<TcpServers> service;
    {
        NetLab::Scope in(lab, peerHost);
        service = std::make_unique<TcpServers>();
        QCOMPARE(service->startListen(), QList<int>());
    }

    const QList<QVariant> outcome = probeOnce(lab, lab.address(peerHost));
    QCOMPARE(outcome.size(), 4);
    QCOMPARE(sorted(outcome.at(0).value<QList<int>>()), ServiceProtocol::ports);
    QCOMPARE(outcome.at(1).value<QList<int>>(), QList<int>());
    QVERIFY(ServiceProtocol::ports.contains(outcome.at(2).toInt()));
    QStringList expected;
    for (int port : ServiceProtocol::ports)
        expected.append(QStringLiteral("Receive reply, port:%1").arg(port));
    QCOMPARE(sorted(textsOf(capture.lines("TcpClients"))), expected);
    QCOMPARE(capture.lines("TcpServers", "Receive request and response to ").size(), ServiceProtocol::ports.size());
}

void TestTcpClients::scriptedPorts_data()
{
    QTest::addColumn<PeerScripts>("scripts");
    QTest::addColumn<QList<int>>("success");
    QTest::addColumn<QList<int>>("failed");
    QTest::addColumn<QList<int>>("bandwidthCandidates");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<TcpClients::FailureCause>("cause");

    using S = ScriptedTcpPeer;
    using C = TcpClients::FailureCause;
    const QList<int> all = {8557, 8558, 9527, 9528};
    QTest::newRow("only a whole greeting makes the bandwidth port")
        << PeerScripts{S::OtherData, S::PartialGreeting, S::ZeroBeforeGreeting, S::Greets}
        << all << QList<int>() << QList<int>{8558, 9528}
        << QStringList{"Not Receive reply, port:8557", "Receive reply, port:8558",
                       "Not Receive reply, port:9527", "Receive reply, port:9528"} << C::None;
    // Whole once its second part has come.
    QTest::newRow("greeting in pieces")
        << PeerScripts{S::PartialGreeting, S::Refused, S::OtherData, S::Refused}
        << QList<int>{8557, 9527} << QList<int>{8558, 9528} << QList<int>{8557}
        << QStringList{"Receive reply, port:8557", "Receive error, port:8558, e:0",
                       "Not Receive reply, port:9527", "Receive error, port:9528, e:0"} << C::None;
    QTest::newRow("refused ports fail beside reachable ones")
        << PeerScripts{S::Greets, S::Refused, S::Refused, S::OtherData}
        << QList<int>{8557, 9528} << QList<int>{8558, 9527} << QList<int>{8557}
        << QStringList{"Receive reply, port:8557", "Receive error, port:8558, e:0",
                       "Receive error, port:9527, e:0", "Not Receive reply, port:9528"} << C::None;
    QTest::newRow("every port refused")
        << PeerScripts{S::Refused, S::Refused, S::Refused, S::Refused}
        << QList<int>() << all << QList<int>()
        << QStringList{"Receive error, port:8557, e:0", "Receive error, port:8558, e:0",
                       "Receive error, port:9527, e:0", "Receive error, port:9528, e:0"} << C::Refused;
    QTest::newRow("greeting then close at once")
        << PeerScripts{S::GreetsAndCloses, S::GreetsAndCloses, S::GreetsAndCloses, S::GreetsAndCloses}
        << all << QList<int>() << all
        << QStringList{"Receive reply, port:8557", "Receive reply, port:8558",
                       "Receive reply, port:9527", "Receive reply, port:9528"} << C::None;
    QTest::newRow("data but no greeting anywhere")
        << PeerScripts{S::OtherData, S::OtherData, S::ZeroBeforeGreeting, S::Refused}
        << QList<int>{8557, 8558, 9527} << QList<int>{9528} << QList<int>()
        << QStringList{"Not Receive reply, port:8557", "Not Receive reply, port:8558",
                       "Not Receive reply, port:9527", "Receive error, port:9528, e:0"} << C::None;
}

void TestTcpClients::scriptedPorts()
{
    QFETCH(PeerScripts, scripts);
    QFETCH(QList<int>, success);
    QFETCH(QList<int>, failed);
    QFETCH(QList<int>, bandwidthCandidates);
    QFETCH(QStringList, lines);
    QFETCH(TcpClients::FailureCause, cause);

    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    std::vector<std::unique_ptr<ScriptedTcpPeer>> peers;
    QVERIFY(startPeers(lab, peerHost, scripts, &peers));

    const QList<QVariant> outcome = probeOnce(lab, lab.address(peerHost));
    QCOMPARE(outcome.size(), 4);
    QCOMPARE(sorted(outcome.at(0).value<QList<int>>()), success);
    QCOMPARE(sorted(outcome.at(1).value<QList<int>>()), failed);
    const int bandwidthPort = outcome.at(2).toInt();
    if (bandwidthCandidates.isEmpty())
        QCOMPARE(bandwidthPort, -1);
    else
        QVERIFY2(bandwidthCandidates.contains(bandwidthPort), qPrintable(QString::number(bandwidthPort)));
    QCOMPARE(sorted(textsOf(capture.lines("TcpClients"))), sorted(lines));
    QCOMPARE(outcome.at(3).value<TcpClients::FailureCause>(), cause);
}

void TestTcpClients::absentPeer_data()
{
    QTest::addColumn<QString>("peer"); // empty: the peer host's address
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<TcpClients::FailureCause>("cause");
    // A host without the service refuses at once (0: connection refused);
    // an address nobody answers fails when address resolution gives up, an
    // address no route leads to at once (7: network error, both).
    QTest::newRow("host without the service") << QString() << QStringLiteral("0") << TcpClients::FailureCause::Refused;
    QTest::newRow("nobody at the address") << QStringLiteral("192.0.2.99") << QStringLiteral("7")
                                           << TcpClients::FailureCause::Unreachable;
    QTest::newRow("no route to the address") << QStringLiteral("203.0.113.9") << QStringLiteral("7")
                                             << TcpClients::FailureCause::Unreachable;
}

void TestTcpClients::absentPeer()
{
    QFETCH(QString, peer);
    QFETCH(QString, errorCode);
    QFETCH(TcpClients::FailureCause, cause);

    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    const QList<QVariant> outcome = probeOnce(lab, peer.isEmpty() ? lab.address(peerHost) : peer);
    QCOMPARE(outcome.size(), 4);
    QCOMPARE(outcome.at(0).value<QList<int>>(), QList<int>());
    QCOMPARE(sorted(outcome.at(1).value<QList<int>>()), ServiceProtocol::ports);
    QCOMPARE(outcome.at(2).toInt(), -1);
    for (int port : ServiceProtocol::ports) {
        const QString prefix = QStringLiteral("Receive error, port:%1, e:").arg(port);
        const auto errorLines = capture.lines("TcpClients", prefix);
        QCOMPARE(errorLines.size(), 1);
        QCOMPARE(errorLines.first().text, prefix + errorCode);
    }
    QCOMPARE(capture.lines("TcpClients").size(), ServiceProtocol::ports.size());
    QCOMPARE(outcome.at(3).value<TcpClients::FailureCause>(), cause);
}

void TestTcpClients::secondRunStartsFresh()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    using S = ScriptedTcpPeer;
    std::vector<std::unique_ptr<ScriptedTcpPeer>> peers;
    QVERIFY(startPeers(lab, peerHost, {S::Greets, S::Greets, S::Greets, S::Greets}, &peers));

    NetLab::Scope in(lab, prober);
    TcpClients probe;
    QSignalSpy finished(&probe, &TcpClients::connectFinished);
    QCOMPARE(probe.startConnect(QHostAddress(lab.address(peerHost))), 0);
    QVERIFY(finished.wait(quickOutcomeMs));
    QCOMPARE(sorted(finished.first().at(0).value<QList<int>>()), ServiceProtocol::ports);

    // Host 2 serves nothing: the second run's outcome owes nothing to the first.
    QCOMPARE(probe.startConnect(QHostAddress(lab.address(2))), 0);
    QVERIFY(finished.wait(quickOutcomeMs));
    QTest::qWait(settleMs);
    QCOMPARE(finished.count(), 2);
    const QList<QVariant> second = finished.at(1);
    QCOMPARE(second.at(0).value<QList<int>>(), QList<int>());
    QCOMPARE(sorted(second.at(1).value<QList<int>>()), ServiceProtocol::ports);
    QCOMPARE(second.at(2).toInt(), -1);
}

QTEST_GUILESS_MAIN(TestTcpClients)
#include "tst_tcpclients.moc"
