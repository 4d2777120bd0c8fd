#include "check/ServedTest.h"
#include "cli/ServedTestFold.h"
#include "cli/ServedTestThrottle.h"

#include <QTest>

// What a serving terminal says of each test a peer ran, and how the
// throttle keeps a peer from flooding it: tables of tests and of times.
class TestServedTest : public QObject
{
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void throttle_data();
    void throttle();
    void othersCountedTogether();
    void fold_data();
    void fold();
    void foldBounded();
};

namespace {
using Sender = BandwidthSender::Ending;
using Server = UdpBandwidthServer::Ending;
using Clock = ServedTestThrottle::Clock;
const QString peer = QStringLiteral("192.0.2.1");
const QString other = QStringLiteral("192.0.2.3");

Clock::time_point at(int ms)
{
    return Clock::time_point() + std::chrono::hours(1) + std::chrono::milliseconds(ms);
}
}

void TestServedTest::line_data()
{
    QTest::addColumn<ServedTest>("test");
    QTest::addColumn<QString>("line");

    QTest::newRow("greeting") << ServedTest::greeting(peer, 9527) << "192.0.2.1 TCP port 9527: greeted";
    QTest::newRow("echo") << ServedTest::echo(peer, 6970) << "192.0.2.1 UDP echo on port 6970: answered";
    QTest::newRow("TCP completed") << ServedTest::tcpBandwidth(peer, Sender::Completed, 1048576, 412)
                                   << "192.0.2.1 TCP bandwidth test: sent 1048576 bytes in 0.4 s";
    QTest::newRow("TCP stalled") << ServedTest::tcpBandwidth(peer, Sender::Stalled, 655360, 10250)
                                 << "192.0.2.1 TCP bandwidth test: ended after 655360 bytes in 10.3 s: "
                                    "the peer read nothing for 10 s";
    QTest::newRow("TCP lost") << ServedTest::tcpBandwidth(peer, Sender::ConnectionLost, 65536, 30)
                              << "192.0.2.1 TCP bandwidth test: connection lost after 65536 bytes in 0.0 s";
    QTest::newRow("TCP busy") << ServedTest::tcpBandwidth(other, Sender::Busy, 0, 0)
                              << "192.0.2.3 TCP bandwidth test: turned away: another test is running";
    // A UDP test that moved data tells how much and at what rate: the
    // download what it sent, the upload what it received.
    QTest::newRow("UDP stopped") << ServedTest::udpBandwidth(peer, Server::StoppedByPeer, 40020, 95200000)
                                 << "192.0.2.1 UDP bandwidth test: stopped by the peer after 40.0 s, sent 95.2 MB at 19 Mbit/s";
    QTest::newRow("UDP silent") << ServedTest::udpBandwidth(peer, Server::PeerSilent, 17000, 1500000)
                                << "192.0.2.1 UDP bandwidth test: ended after 17.0 s: no report from the peer for 10 s, "
                                   "sent 1.5 MB at 0.706 Mbit/s";
    QTest::newRow("UDP time limit") << ServedTest::udpBandwidth(peer, Server::TimeLimit, 60001, 0)
                                    << "192.0.2.1 UDP bandwidth test: ended at the time limit of 60 s";
    QTest::newRow("UDP lost") << ServedTest::udpBandwidth(peer, Server::ConnectionLost, 5600, 0)
                              << "192.0.2.1 UDP bandwidth test: connection lost after 5.6 s";
    QTest::newRow("UDP busy") << ServedTest::udpBandwidth(other, Server::Busy, 0, 0)
                              << "192.0.2.3 UDP bandwidth test: turned away: another test is running";
    QTest::newRow("UDP no port") << ServedTest::udpBandwidth(peer, Server::InvalidPort, 0, 0)
                                 << "192.0.2.1 UDP bandwidth test: turned away: no UDP port to send to";
    QTest::newRow("upload stopped") << ServedTest::udpUpload(peer, Server::StoppedByPeer, 40020, 39100000)
                                    << "192.0.2.1 UDP upload test: stopped by the peer after 40.0 s, received 39.1 MB at 7.82 Mbit/s";
    QTest::newRow("upload without data") << ServedTest::udpUpload(peer, Server::PeerSilent, 10500, 0)
                                         << "192.0.2.1 UDP upload test: ended after 10.5 s: no data from the peer for 10 s";
    QTest::newRow("upload busy") << ServedTest::udpUpload(other, Server::Busy, 0, 0)
                                 << "192.0.2.3 UDP upload test: turned away: another test is running";
}

void TestServedTest::line()
{
    QFETCH(ServedTest, test);
    QFETCH(QString, line);
    QCOMPARE(test.line(), line);
}

// Each row: tests arriving at given times (ms), whether each goes out at
// once, and the held-back lines that due() gives at given times.
void TestServedTest::throttle_data()
{
    QTest::addColumn<QList<ServedTest>>("tests");
    QTest::addColumn<QList<int>>("arrivals");
    QTest::addColumn<QList<bool>>("admitted");
    QTest::addColumn<QList<int>>("checks");
    QTest::addColumn<QList<QStringList>>("told");

    const ServedTest echo = ServedTest::echo(peer, 6970);
    const ServedTest echoOther = ServedTest::echo(other, 6970);
    const ServedTest port8557 = ServedTest::greeting(peer, 8557);
    const ServedTest port8558 = ServedTest::greeting(peer, 8558);

    QTest::newRow("a peer's TCP probe: a line per port")
        << QList<ServedTest>{port8557, port8558, ServedTest::greeting(peer, 9527), ServedTest::greeting(peer, 9528)}
        << QList<int>{0, 1, 2, 3} << QList<bool>{true, true, true, true} << QList<int>{5003, 10003}
        << QList<QStringList>{{}, {}};
    QTest::newRow("echo flood: one line, then a count per quiet period")
        << QList<ServedTest>{echo, echo, echo, echo, echo} << QList<int>{0, 10, 20, 5100, 5200}
        << QList<bool>{true, false, false, false, false} << QList<int>{4999, 5000, 9999, 10000}
        << QList<QStringList>{{},
                              {"192.0.2.1 UDP echo on port 6970: 2 more in 5 s, the last: answered"},
                              {},
                              {"192.0.2.1 UDP echo on port 6970: 2 more in 5 s, the last: answered"}};
    QTest::newRow("quiet subject forgotten, next test goes out at once")
        << QList<ServedTest>{echo, echo} << QList<int>{0, 6000} << QList<bool>{true, true} << QList<int>{5500}
        << QList<QStringList>{{}};
    QTest::newRow("peers apart") << QList<ServedTest>{echo, echoOther, echo} << QList<int>{0, 1, 2}
                                 << QList<bool>{true, true, false} << QList<int>{5000}
                                 << QList<QStringList>{
                                        {"192.0.2.1 UDP echo on port 6970: 1 more in 5 s, the last: answered"}};
    QTest::newRow("outcomes apart, the last one named")
        << QList<ServedTest>{ServedTest::tcpBandwidth(peer, Sender::Busy, 0, 0),
                             ServedTest::tcpBandwidth(peer, Sender::Completed, 65536, 1),
                             ServedTest::tcpBandwidth(peer, Sender::Completed, 131072, 260),
                             ServedTest::tcpBandwidth(peer, Sender::Busy, 0, 0)}
        << QList<int>{0, 1, 2, 3} << QList<bool>{true, true, false, false} << QList<int>{5001}
        << QList<QStringList>{
               {"192.0.2.1 TCP bandwidth test: 1 more in 5 s, the last: sent 131072 bytes in 0.3 s",
                "192.0.2.1 TCP bandwidth test: 1 more in 5 s, the last: turned away: another test is running"}};
}

void TestServedTest::throttle()
{
    QFETCH(QList<ServedTest>, tests);
    QFETCH(QList<int>, arrivals);
    QFETCH(QList<bool>, admitted);
    QFETCH(QList<int>, checks);
    QFETCH(QList<QStringList>, told);

    ServedTestThrottle throttle(std::chrono::seconds(5), 16);
    QVERIFY(throttle.idle());
    int next = 0;
    for (int c = 0; c < checks.size(); ++c) {
        for (; next < tests.size() && arrivals.at(next) < checks.at(c); ++next)
            QCOMPARE(throttle.admit(tests.at(next), at(arrivals.at(next))), admitted.at(next));
        QCOMPARE(throttle.due(at(checks.at(c))), told.at(c));
    }
    for (; next < tests.size(); ++next)
        QCOMPARE(throttle.admit(tests.at(next), at(arrivals.at(next))), admitted.at(next));
    // With nothing more coming, everything is told and forgotten.
    throttle.due(at(60000));
    QCOMPARE(throttle.due(at(70000)), QStringList());
    QVERIFY(throttle.idle());
}

// Sources past the limit (a flood from many forged addresses) share one
// count: the lines stay bounded whatever the number of peers.
void TestServedTest::othersCountedTogether()
{
    ServedTestThrottle throttle(std::chrono::seconds(5), 2);
    QVERIFY(throttle.admit(ServedTest::echo(QStringLiteral("192.0.2.10"), 6970), at(0)));
    QVERIFY(throttle.admit(ServedTest::echo(QStringLiteral("192.0.2.11"), 6970), at(0)));
    for (int i = 12; i < 112; ++i)
        QVERIFY(!throttle.admit(ServedTest::echo(QStringLiteral("192.0.2.%1").arg(i), 6970), at(i)));
    // Counted from the first of them, at 12 ms.
    QCOMPARE(throttle.due(at(5011)), QStringList());
    QCOMPARE(throttle.due(at(5012)), QStringList{QStringLiteral("100 more tests by other peers in 5 s")});
    QVERIFY(throttle.idle());
}

// Each row: tests arriving at given times (ms), which of them are folded,
// and the folded lines due() gives at given times.
void TestServedTest::fold_data()
{
    QTest::addColumn<QList<ServedTest>>("tests");
    QTest::addColumn<QList<int>>("arrivals");
    QTest::addColumn<QList<bool>>("folded");
    QTest::addColumn<QList<int>>("checks");
    QTest::addColumn<QList<QStringList>>("told");

    const ServedTest echo = ServedTest::echo(peer, 6970);
    const ServedTest upload = ServedTest::udpUpload(peer, Server::StoppedByPeer, 40020, 39100000);
    QTest::newRow("a port probe: one line for its four ports")
        << QList<ServedTest>{ServedTest::greeting(peer, 9528), ServedTest::greeting(peer, 8557),
                             ServedTest::greeting(peer, 9527), ServedTest::greeting(peer, 8558)}
        << QList<int>{0, 2, 3, 5} << QList<bool>{true, true, true, true} << QList<int>{999, 1000}
        << QList<QStringList>{{}, {"192.0.2.1 TCP ports 8557, 8558, 9527, 9528: greeted"}};
    QTest::newRow("one greeting alone")
        << QList<ServedTest>{ServedTest::greeting(peer, 8557)} << QList<int>{0} << QList<bool>{true}
        << QList<int>{1000} << QList<QStringList>{{"192.0.2.1 TCP port 8557: greeted"}};
    // A check's round trips: one line when its upload test ends.
    QTest::newRow("a check's echoes, told with its upload")
        << QList<ServedTest>{echo, echo, echo, upload, echo} << QList<int>{0, 333, 80000, 80100, 90000}
        << QList<bool>{true, true, true, false, true} << QList<int>{80101, 200000}
        << QList<QStringList>{{"192.0.2.1 UDP echo on port 6970: answered 3 probes in 80.0 s"},
                              {"192.0.2.1 UDP echo on port 6970: answered 1 probe in 0.0 s"}};
    // Without an upload (an older peer's check), once the probes stop.
    QTest::newRow("echoes told once quiet")
        << QList<ServedTest>{echo, echo, echo} << QList<int>{0, 10000, 20000} << QList<bool>{true, true, true}
        << QList<int>{34999, 35000}
        << QList<QStringList>{{}, {"192.0.2.1 UDP echo on port 6970: answered 3 probes in 20.0 s"}};
    QTest::newRow("peers apart")
        << QList<ServedTest>{echo, ServedTest::echo(other, 6970), upload} << QList<int>{0, 1, 2}
        << QList<bool>{true, true, false} << QList<int>{3, 16001}
        << QList<QStringList>{{"192.0.2.1 UDP echo on port 6970: answered 1 probe in 0.0 s"},
                              {"192.0.2.3 UDP echo on port 6970: answered 1 probe in 0.0 s"}};
    QTest::newRow("tests are not folded")
        << QList<ServedTest>{ServedTest::udpBandwidth(peer, Server::StoppedByPeer, 1000, 1000), ServedTest::factsTold(peer)}
        << QList<int>{0, 1} << QList<bool>{false, false} << QList<int>{60000} << QList<QStringList>{{}};
}

void TestServedTest::fold()
{
    QFETCH(QList<ServedTest>, tests);
    QFETCH(QList<int>, arrivals);
    QFETCH(QList<bool>, folded);
    QFETCH(QList<int>, checks);
    QFETCH(QList<QStringList>, told);

    ServedTestFold fold;
    int next = 0;
    for (int c = 0; c < checks.size(); ++c) {
        for (; next < tests.size() && arrivals.at(next) < checks.at(c); ++next)
            QCOMPARE(fold.fold(tests.at(next), at(arrivals.at(next))), folded.at(next));
        QCOMPARE(fold.due(at(checks.at(c))), told.at(c));
    }
    QVERIFY(fold.idle());
}

// Forged sources past the limit are not folded: the throttle bounds them.
void TestServedTest::foldBounded()
{
    ServedTestFold fold;
    for (int i = 0; i < ServedTestFold::maxPeers; ++i)
        QVERIFY(fold.fold(ServedTest::echo(QStringLiteral("192.0.2.%1").arg(10 + i), 6970), at(0)));
    QVERIFY(!fold.fold(ServedTest::echo(QStringLiteral("192.0.2.200"), 6970), at(1)));
    QVERIFY(fold.fold(ServedTest::greeting(QStringLiteral("192.0.2.10"), 8557), at(2)));
    QCOMPARE(fold.due(at(20000)).size(), ServedTestFold::maxPeers + 1);
    QVERIFY(fold.idle());
}

QTEST_GUILESS_MAIN(TestServedTest)
#include "tst_servedtest.moc"
