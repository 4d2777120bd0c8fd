#include "SsdpTestKit.h"

#include "upnp/MSearchSender.h"
#include "upnp/SsdpListenerThread.h"

#include <QTest>

#include <memory>

using namespace SsdpTestKit;

// Multicast dropped in one host's namespace, as a Wi-Fi access point with
// client isolation would drop it. Host 0 tests host 1; host 2 only watches
// the group. Both cases run side by side in labs of their own, as each takes
// the full 30 s.
class TestUpnpIsolation : public QObject
{
    Q_OBJECT

private slots:
    void verdictsWithMulticastDropped();
};

namespace {
struct Case {
    const char *name;
    int droppingHost;
    bool searchAnswered;
};

struct RunningCase {
    explicit RunningCase(const Case &c) : spec(c), lab(3) {}
    Case spec;
    NetLab lab;
    std::unique_ptr<UpnpInstance> tester;
    std::unique_ptr<UpnpInstance> peer;
    DatagramRecorder observer;
};

const QString dropIncomingMulticast = QStringLiteral(
    "nft add table ip isolation && "
    "nft add chain ip isolation input '{ type filter hook input priority 0; policy accept; }' && "
    "nft add rule ip isolation input ip daddr 224.0.0.0/4 drop");
}

void TestUpnpIsolation::verdictsWithMulticastDropped()
{
    // Dropped at the peer, the M-SEARCH never arrives: no answer, no burst.
    // Dropped at the tester, the unicast answer still arrives, the peer's
    // NOTIFY burst does not.
    const Case cases[] = {{"dropped at the peer", 1, false}, {"dropped at the tester", 0, true}};
    std::vector<std::unique_ptr<RunningCase>> running;
    for (const Case &c : cases) {
        running.push_back(std::make_unique<RunningCase>(c));
        RunningCase &r = *running.back();
        NETLAB_VERIFY(r.lab);
        QByteArray output;
        QVERIFY2(r.lab.run(c.droppingHost, dropIncomingMulticast, &output) == 0, output.constData());
        r.tester = std::make_unique<UpnpInstance>(r.lab, 0);
        r.peer = std::make_unique<UpnpInstance>(r.lab, 1);
        QVERIFY(r.observer.listenOnGroup(r.lab, 2));
    }
    for (auto &r : running) {
        const QHostAddress peerAddress(r->lab.address(1));
        r->tester->search->startTestSearch(peerAddress);
        r->tester->listener->startWaitNotify(30, peerAddress);
    }
    for (auto &r : running)
        QTRY_COMPARE_WITH_TIMEOUT(r->tester->notifyResults.results.size(), 1, 35000);
    QTest::qWait(1000);

    for (auto &r : running) {
        const QByteArray name = r->spec.name;
        const QHostAddress peerAddress(r->lab.address(1));
        QVERIFY2(r->tester->searchResults.results == QList<bool>{r->spec.searchAnswered}, name);
        QVERIFY2(r->tester->notifyResults.results == QList<bool>{false}, name);
        QVERIFY2(!r->observer.received("M-SEARCH", QHostAddress(r->lab.address(0))).isEmpty(), name);
        QVERIFY2(r->observer.received("NOTIFY", peerAddress).isEmpty() != r->spec.searchAnswered, name);
    }
}

QTEST_GUILESS_MAIN(TestUpnpIsolation)
#include "tst_upnpisolation.moc"
