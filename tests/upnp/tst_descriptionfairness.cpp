#include "harness/HostThread.h"
#include "harness/NetLab.h"
#include "harness/RawTcpConnection.h"
#include "upnp/DescriptionServer.h"
#include "upnp/SsdpDevice.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// The description server between lab hosts while a host with twelve
// addresses holds four slow connections from each (requests that never
// end), more than the server's slots: another host still gets its answers.
class TestDescriptionFairness : public QObject
{
    Q_OBJECT

private slots:
    void slowSourcesLeaveRoomForOthers();
};

namespace {
const int serverHost = 0;
const int slowHost = 1;
const int askingHost = 2;
const int slowSources = 12;
const int connectionsPerSource = 4;
const int requests = 18;
const int answerWaitMs = 2000;
const auto slowRound = std::chrono::milliseconds(20);
const int maxSlowConnections = 5000;

QString slowSource(int i)
{
    return QStringLiteral("192.0.2.%1").arg(101 + i);
}

const QByteArray unfinishedRequest = "GET " + SsdpDevice::descriptionPath + " HTTP/1.1\r\n";
const QByteArray request = unfinishedRequest + "Host: 192.0.2.1\r\n\r\n";

// Keeps every slot open, opening a new one as soon as the server closes
// one; bounded in connections opened. Returns how many it opened.
int holdSlowConnections(const QString &server, const std::atomic<bool> &stop)
{
    std::vector<RawTcpConnection> held(slowSources * connectionsPerSource);
    int opened = 0;
    while (!stop && opened < maxSlowConnections) {
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (!held[i].closedByPeer())
                continue;
            if (held[i].connectTo(server, SsdpDevice::defaultDescriptionPort, slowSource(int(i) / connectionsPerSource))
                && held[i].send(unfinishedRequest))
                ++opened;
        }
        std::this_thread::sleep_for(slowRound);
    }
    return opened;
}

bool answered(const QString &server)
{
    RawTcpConnection connection;
    return connection.connectTo(server, SsdpDevice::defaultDescriptionPort) && connection.send(request)
        && connection.read(4096, answerWaitMs).startsWith("HTTP/1.1 200 OK");
}
}

void TestDescriptionFairness::slowSourcesLeaveRoomForOthers()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    QString addresses;
    for (int i = 0; i < slowSources; ++i)
        addresses += QStringLiteral("ip addr add %1/24 dev eth0 && ").arg(slowSource(i));
    QCOMPARE(lab.run(slowHost, addresses + QStringLiteral("true")), 0);

    DescriptionServer server("<root/>");
    {
        NetLab::Scope in(lab, serverHost);
        QVERIFY(server.listen(SsdpDevice::defaultDescriptionPort));
    }
    const QString serverAddress = lab.address(serverHost);

    std::atomic<bool> stop{false};
    std::atomic<int> slowOpened{0};
    HostThread slow(lab, slowHost, [&] { slowOpened = holdSlowConnections(serverAddress, stop); });
    QTest::qWait(1500);
    std::atomic<int> answers{0};
    HostThread asking(lab, askingHost, [&] {
        for (int i = 0; i < requests; ++i)
            answers += answered(serverAddress) ? 1 : 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(asking.isDone(), requests * answerWaitMs + 10000);
    stop = true;
    slow.join();

    qInfo().noquote() << QStringLiteral("%1 of %2 answers; %3 slow connections opened from %4 addresses")
                             .arg(answers).arg(requests).arg(slowOpened).arg(slowSources);
    QVERIFY(slowOpened >= DescriptionServer::maxConnections);
    QCOMPARE(answers.load(), requests);
}

QTEST_GUILESS_MAIN(TestDescriptionFairness)
#include "tst_descriptionfairness.moc"
