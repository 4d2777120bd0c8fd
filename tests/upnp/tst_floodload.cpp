#include "SsdpTestKit.h"

#include "common/LogThrottle.h"
#include "harness/HostThread.h"
#include "harness/LogCapture.h"
#include "reach/UdpClients.h"
#include "reach/UdpServers.h"
#include "upnp/MSearchSender.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

using namespace SsdpTestKit;

namespace {
const int checking = 0;
const int peer = 1;
const int flooder = 2;
const int floodDatagrams = 100000;
const int maxFloodMs = 60000;
}

// The echo port and the SSDP port of a peer flooded from a third host while
// this side probes the echo and runs a test search: both still succeed, and
// the peer's log stays bounded.
class TestFloodLoad : public QObject
{
    Q_OBJECT

private slots:
    void probeAndSearchDuringFlood();
};

void TestFloodLoad::probeAndSearchDuringFlood()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    LogCapture capture(LogSystem::MajorMsg);
    UpnpInstance peerUpnp(lab, peer);
    UpnpInstance checkingUpnp(lab, checking);
    UdpServers echo;
    {
        NetLab::Scope in(lab, peer);
        QVERIFY(echo.startListen());
    }

    // Half at the echo port, half at the SSDP port; those are M-SEARCHes for
    // our device type, which the peer answers one by one.
    const QString target = lab.address(peer);
    std::atomic<int> sent{0};
    std::atomic<qint64> floodMs{0};
    HostThread flood(lab, flooder, [&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        ::inet_pton(AF_INET, target.toLatin1().constData(), &to.sin_addr);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < floodDatagrams && clock.elapsed() < maxFloodMs; ++i) {
            const bool toEcho = i % 2 == 0;
            to.sin_port = htons(toEcho ? UdpServers::echoPort : ssdpPort);
            const QByteArray &payload = toEcho ? UdpServers::echoDatagram : mSearch;
            if (::sendto(fd, payload.constData(), size_t(payload.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to)
                == payload.size())
                ++sent;
        }
        floodMs = clock.elapsed();
        ::close(fd);
    });

    UdpClients probe;
    QSignalSpy probeFinished(&probe, &UdpClients::connectFinished);
    {
        NetLab::Scope in(lab, checking);
        probe.startConnect(QHostAddress(target));
    }
    checkingUpnp.search->startTestSearch(QHostAddress(target));

    QTRY_VERIFY_WITH_TIMEOUT(probeFinished.size() == 1 && !checkingUpnp.searchResults.results.isEmpty(),
                             50000); // the echo probe's 20 s, then 30 searches a second apart
    QTRY_VERIFY_WITH_TIMEOUT(flood.isDone(), maxFloodMs);
    QTest::qWait(500);

    const int echoLines = capture.lines(QStringLiteral("UdpServers"), QStringLiteral("receive data and send data to:")).size();
    const int answerLines = capture.lines(listenerModule, QStringLiteral("response M-Search ")).size();
    qInfo("%d datagrams flooded in %lld ms; echo lines %d, M-SEARCH answer lines %d", sent.load(), floodMs.load(), echoLines,
          answerLines);
    QCOMPARE(probeFinished.first().at(0).value<QList<int>>(), QList<int>{UdpServers::echoPort});
    QCOMPARE(checkingUpnp.searchResults.results.first(), true);
    QCOMPARE(sent.load(), floodDatagrams);
    const int bound = LogThrottle::defaultLinesPerSecond * int(floodMs / 1000 + 3);
    QVERIFY2(echoLines <= bound, qPrintable(QString::number(echoLines)));
    QVERIFY2(answerLines <= bound, qPrintable(QString::number(answerLines)));
}

QTEST_GUILESS_MAIN(TestFloodLoad)
#include "tst_floodload.moc"
