#include "SsdpTestKit.h"

#include "common/LogThrottle.h"
#include "harness/LogCapture.h"
#include "upnp/SsdpListenerThread.h"
#include "upnp/SsdpProtocol.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace SsdpTestKit;

// The listener as responder and as NOTIFY waiter, one peer at a time. Host 1
// runs the listener; host 0 is the peer.
class TestSsdpListener : public QObject
{
    Q_OBJECT

private slots:
    void datagramsOnTheGroup_data();
    void datagramsOnTheGroup();
    void notifyWhileNotWaitingIsIgnored();
    void notifyFromAnotherInstanceIsNotCounted();
    void unbindablePortEndsTheThread();
    void stopListenReturnsPromptly_data();
    void stopListenReturnsPromptly();
    void mSearchBurstIsLoggedBoundedly();
    void offSubnetSearchGetsNoAnswer();
    void standardSearchesAnswered_data();
    void standardSearchesAnswered();
    void notifiesNotedOncePerInstance();
};

void TestSsdpListener::datagramsOnTheGroup_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("fromOwnAddress");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("endsWait");

    QByteArray byebye = notify;
    byebye.replace("ssdp:alive", "ssdp:byebye");
    const QByteArray both = "M-SEARCH * HTTP/1.1\r\nNOTIFY * HTTP/1.1\r\nST: " + urn + "\r\n\r\n";
    const QByteArray rootDevice = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                                  "NT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n\r\n";
    const QByteArray searchAll = "M-SEARCH * HTTP/1.1\r\nHost: 239.255.255.250:1900\r\n"
                                 "ST: ssdp:all\r\nMan: \"ssdp:discover\"\r\nMX: 3\r\n\r\n";
    QByteArray searchAfterZero = mSearch;
    searchAfterZero.insert(searchAfterZero.indexOf("ST: "), '\0');
    QByteArray notifyAfterZero = notify;
    notifyAfterZero.insert(notifyAfterZero.indexOf("NT: "), '\0');

    QTest::newRow("M-SEARCH from a peer") << mSearch << false << true << false;
    QTest::newRow("M-SEARCH from an own address") << mSearch << true << false << false;
    QTest::newRow("M-SEARCH that also says NOTIFY * HTTP") << both << false << true << false;
    QTest::newRow("NOTIFY from a peer") << notify << false << false << true;
    QTest::newRow("NOTIFY with another NTS") << byebye << false << false << true;
    QTest::newRow("NOTIFY from an own address") << notify << true << false << false;
    QTest::newRow("other device's NOTIFY") << rootDevice << false << false << false;
    QTest::newRow("search for all devices") << searchAll << false << false << false;
    QTest::newRow("M-SEARCH, device type after a zero byte") << searchAfterZero << false << false << false;
    QTest::newRow("NOTIFY, device type after a zero byte") << notifyAfterZero << false << false << false;
}

// Each datagram goes out twice, 200 ms apart, while a wait is armed: an
// answered M-SEARCH is answered both times with the exact 200 OK and starts
// a NOTIFY burst; a NOTIFY that ends the wait reports exactly once.
void TestSsdpListener::datagramsOnTheGroup()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, fromOwnAddress);
    QFETCH(bool, answered);
    QFETCH(bool, endsWait);

    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    const QHostAddress listenerAddress(lab.address(1));
    const int senderHost = fromOwnAddress ? 1 : 0;
    const QHostAddress senderAddress(lab.address(senderHost));

    UpnpInstance instance(lab, 1);
    QVERIFY(capture.contains(listenerModule, 4, QStringLiteral("SSDP thread start success")));
    DatagramRecorder observer;
    DatagramRecorder sender;
    QVERIFY(observer.listenOnGroup(lab, 0));
    QVERIFY(sender.listenOn(lab, senderHost, peerPort));

    instance.listener->startWaitNotify(30, senderAddress);
    QCOMPARE(sender.send(payload, group, ssdpPort), qint64(payload.size()));
    QTest::qWait(200);
    QCOMPARE(sender.send(payload, group, ssdpPort), qint64(payload.size()));
    QTest::qWait(2300);

    const QList<Received> answers = sender.received();
    QList<Received> burst;
    for (const Received &datagram : observer.received(notify, listenerAddress)) {
        if (datagram.senderPort == notifyPort)
            burst.append(datagram);
    }
    const QString senderText = senderAddress.toString();
    if (answered) {
        QCOMPARE(answers.size(), 2);
        for (const Received &answer : answers) {
            QCOMPARE(answer.data, okResponse);
            QCOMPARE(answer.sender, listenerAddress);
            QCOMPARE(answer.senderPort, ssdpPort);
        }
        QCOMPARE(capture.lines(listenerModule, QStringLiteral("response M-Search success:") + senderText).size(), 2);
        QVERIFY(!burst.isEmpty());
        QCOMPARE(burst.first().data, notify);
    } else {
        QVERIFY(answers.isEmpty());
        QVERIFY(capture.lines(listenerModule, QStringLiteral("response M-Search")).isEmpty());
        QVERIFY(burst.isEmpty());
    }

    if (endsWait) {
        QCOMPARE(instance.notifyResults.results, QList<bool>{true});
        QVERIFY(capture.contains(listenerModule, 4, QStringLiteral("receive notify:") + senderText));
        QCOMPARE(capture.lines(listenerModule, QStringLiteral("receive notify:")).size(), 1);
    } else {
        QVERIFY(instance.notifyResults.results.isEmpty());
        QVERIFY(capture.lines(listenerModule, QStringLiteral("receive notify:")).isEmpty());
    }
}

void TestSsdpListener::notifyWhileNotWaitingIsIgnored()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    UpnpInstance instance(lab, 1);
    DatagramRecorder peer;
    QVERIFY(peer.listenOn(lab, 0, peerPort));

    QCOMPARE(peer.send(notify, group, ssdpPort), qint64(notify.size()));
    QTest::qWait(1000);
    const qint64 armedAt = nowMs();
    instance.listener->startWaitNotify(2, QHostAddress(lab.address(0)));
    QTest::qWait(3500);

    QCOMPARE(instance.notifyResults.results, QList<bool>{false});
    const qint64 after = instance.notifyResults.atMs.first() - armedAt;
    QVERIFY2(after >= 1900 && after < 3000, qPrintable(QString::number(after)));
    QVERIFY(capture.lines(listenerModule, QStringLiteral("receive notify:")).isEmpty());
}

// Only the awaited peer's NOTIFY ends the wait; another instance's is told
// (each datagram) and not logged as the peer's.
void TestSsdpListener::notifyFromAnotherInstanceIsNotCounted()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    UpnpInstance instance(lab, 1);
    QSignalSpy others(instance.listener, &SsdpListenerThread::otherNotified);
    DatagramRecorder peer;
    DatagramRecorder third;
    QVERIFY(peer.listenOn(lab, 0, peerPort));
    QVERIFY(third.listenOn(lab, 2, peerPort));

    instance.listener->startWaitNotify(30, QHostAddress(lab.address(0)));
    QCOMPARE(third.send(notify, group, ssdpPort), qint64(notify.size()));
    QTest::qWait(200);
    QCOMPARE(third.send(notify, group, ssdpPort), qint64(notify.size()));
    QTRY_COMPARE_WITH_TIMEOUT(others.size(), 2, 2000);
    QTest::qWait(300);
    QVERIFY(instance.notifyResults.results.isEmpty());
    QCOMPARE(others.first().first().value<QHostAddress>(), QHostAddress(lab.address(2)));
    QVERIFY(capture.lines(listenerModule, QStringLiteral("receive notify:")).isEmpty());

    QCOMPARE(peer.send(notify, group, ssdpPort), qint64(notify.size()));
    QTRY_COMPARE_WITH_TIMEOUT(instance.notifyResults.results, QList<bool>{true}, 2000);
    QCOMPARE(others.size(), 2);
    QVERIFY(capture.contains(listenerModule, 4, QStringLiteral("receive notify:") + lab.address(0)));
}

void TestSsdpListener::unbindablePortEndsTheThread()
{
    NetLab lab(1);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    QUdpSocket holder;
    {
        NetLab::Scope inside(lab, 0);
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, ssdpPort, QUdpSocket::DontShareAddress));
    }
    UpnpInstance instance(lab, 0);

    QVERIFY(instance.listener->wait(1000));
    const auto bindErrors = capture.lines(listenerModule, QStringLiteral("bind socket error:"));
    QCOMPARE(bindErrors.size(), 1);
    QCOMPARE(bindErrors.first().level, 1);
    QCOMPARE(bindErrors.first().text, QStringLiteral("bind socket error:%1").arg(EADDRINUSE));
    QVERIFY(capture.contains(listenerModule, 1, QStringLiteral("SSDP thread start fail")));
    QVERIFY(capture.lines(listenerModule, QStringLiteral("SSDP thread start success")).isEmpty());

    // An armed wait still ends, with false.
    instance.listener->startWaitNotify(1, QHostAddress(QStringLiteral("192.0.2.2")));
    QTRY_COMPARE_WITH_TIMEOUT(instance.notifyResults.results, QList<bool>{false}, 3000);
}

void TestSsdpListener::stopListenReturnsPromptly_data()
{
    QTest::addColumn<bool>("traffic");
    QTest::newRow("no datagram arrives") << false;
    QTest::newRow("M-SEARCH every 10 ms") << true;
}

void TestSsdpListener::stopListenReturnsPromptly()
{
    QFETCH(bool, traffic);
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    UpnpInstance instance(lab, 1);
    DatagramRecorder peer;
    QVERIFY(peer.listenOn(lab, 0, peerPort));
    QTimer flood;
    connect(&flood, &QTimer::timeout, this, [&] { peer.send(mSearch, group, ssdpPort); });
    if (traffic)
        flood.start(10);
    QTest::qWait(1000);
    QCOMPARE(!peer.received().isEmpty(), traffic);

    QElapsedTimer stopping;
    stopping.start();
    instance.listener->stopListen();
    const qint64 took = stopping.elapsed();
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    QVERIFY(instance.listener->isFinished());
    QVERIFY(capture.lines(listenerModule, QStringLiteral("recvfrom() error:")).isEmpty());
    QVERIFY(capture.lines(listenerModule, QStringLiteral("setsockopt IP_DROP_MEMBERSHIP error:")).isEmpty());
}


// A burst of M-SEARCHes from one address gets that address's share of
// answers (three at once, then two a second), and a line for each answer
// only; once the address has waited, it is answered again.
void TestSsdpListener::mSearchBurstIsLoggedBoundedly()
{
    const int burst = 120;
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    UpnpInstance instance(lab, 1);
    DatagramRecorder sender;
    QVERIFY(sender.listenOn(lab, 0, peerPort));
    QElapsedTimer sending;
    sending.start();
    for (int i = 0; i < burst; ++i) {
        QCOMPARE(sender.send(mSearch, group, ssdpPort), qint64(mSearch.size()));
        if (i % 20 == 19)
            QTest::qWait(10); // within the listener's receive buffer
    }
    QTest::qWait(300);
    const qsizetype answers = sender.received().size();
    const qint64 tookMs = sending.elapsed();
    QVERIFY2(answers >= 3 && answers <= 3 + 2 * tookMs / 1000 + 1, qPrintable(QString::number(answers)));
    QTest::qWait(1100);
    QCOMPARE(sender.send(mSearch, group, ssdpPort), qint64(mSearch.size()));
    QTRY_COMPARE(sender.received().size(), answers + 1);

    // The listener's thread may log its answer just after the datagram left.
    const QString kind = QStringLiteral("response M-Search success:");
    QTRY_COMPARE(capture.lines(listenerModule, kind).size(), answers + 1);
}

// An M-SEARCH from an address outside the responder's subnets (forged, or
// from afar) gets neither an answer nor a burst, though a route leads there.
void TestSsdpListener::offSubnetSearchGetsNoAnswer()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    QCOMPARE(lab.run(0, QStringLiteral("ip addr add 10.9.9.9/32 dev eth0")), 0);
    QCOMPARE(lab.run(1, QStringLiteral("ip route add 10.9.9.9/32 dev eth0")), 0);
    LogCapture capture;
    UpnpInstance instance(lab, 1);
    const QHostAddress responder(lab.address(1));
    DatagramRecorder observer;
    DatagramRecorder far;
    DatagramRecorder near;
    QVERIFY(observer.listenOnGroup(lab, 0));
    {
        NetLab::Scope in(lab, 0);
        QVERIFY(far.listenOn(QHostAddress(QStringLiteral("10.9.9.9")), peerPort));
    }
    QCOMPARE(far.send(mSearch, group, ssdpPort), qint64(mSearch.size()));
    QTest::qWait(2500);
    QVERIFY(far.received().isEmpty());
    QVERIFY(observer.received("NOTIFY", responder).isEmpty());
    QVERIFY(capture.lines(listenerModule, QStringLiteral("response M-Search")).isEmpty());

    QVERIFY(near.listenOn(lab, 0, peerPort + 1));
    QCOMPARE(near.send(mSearch, group, ssdpPort), qint64(mSearch.size()));
    QTRY_COMPARE_WITH_TIMEOUT(near.received().size(), 1, 2000);
}

void TestSsdpListener::standardSearchesAnswered_data()
{
    QTest::addColumn<QByteArray>("searchTarget");
    QTest::addColumn<int>("times");
    QTest::addColumn<QByteArrayList>("answeredTargets");
    QTest::addColumn<bool>("burst");
    const QByteArray uuid = "uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5";
    QTest::newRow("all") << QByteArray("ssdp:all") << 1 << QByteArrayList{"upnp:rootdevice", uuid, urn} << false;
    QTest::newRow("all, twice at once: one source's budget") << QByteArray("ssdp:all") << 2
                                                             << QByteArrayList{"upnp:rootdevice", uuid, urn} << false;
    QTest::newRow("root devices") << QByteArray("upnp:rootdevice") << 1 << QByteArrayList{"upnp:rootdevice"} << false;
    QTest::newRow("our uuid") << uuid << 1 << QByteArrayList{uuid} << false;
    QTest::newRow("another uuid") << QByteArray("uuid:00000000-0000-5000-8000-000000000000") << 1 << QByteArrayList{}
                                  << false;
    QTest::newRow("our device type") << urn << 1 << QByteArrayList{urn} << true;
}

// A standard instance on host 1 answers a control point's search on host 0
// once per matching target, each answer with its own USN and the location
// of its description; only a search for our device type starts a burst.
void TestSsdpListener::standardSearchesAnswered()
{
    QFETCH(QByteArray, searchTarget);
    QFETCH(int, times);
    QFETCH(QByteArrayList, answeredTargets);
    QFETCH(bool, burst);

    NetLab lab(2);
    NETLAB_VERIFY(lab);
    UpnpInstance instance(lab, 1, standardDevice());
    DatagramRecorder observer;
    DatagramRecorder controlPoint;
    QVERIFY(observer.listenOnGroup(lab, 0));
    QVERIFY(controlPoint.listenOn(lab, 0, peerPort));

    const QByteArray search = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                              "MX: 1\r\nST: " + searchTarget + "\r\n\r\n";
    for (int i = 0; i < times; ++i)
        QCOMPARE(controlPoint.send(search, group, ssdpPort), qint64(search.size()));
    // The answers come within MX (1 s) and whatever a busy machine adds;
    // then a moment more, in which an answer too many would show.
    QTRY_VERIFY_WITH_TIMEOUT(controlPoint.received("HTTP/1.1 200 OK\r\n").size() >= answeredTargets.size(), 8000);
    QTest::qWait(answeredTargets.isEmpty() ? 1500 : 700);

    QByteArrayList targets;
    for (const Received &answer : controlPoint.received("HTTP/1.1 200 OK\r\n")) {
        const QByteArray target = SsdpProtocol::headerValue(answer.data, "ST");
        targets.append(target);
        QCOMPARE(SsdpProtocol::headerValue(answer.data, "USN"),
                 target.startsWith("uuid:") ? target : "uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5::" + target);
        QCOMPARE(SsdpProtocol::headerValue(answer.data, "LOCATION"), QByteArray("http://192.0.2.2:8559/description.xml"));
        QVERIFY(answer.data.contains("\r\nEXT:\r\n"));
    }
    QCOMPARE(targets, answeredTargets);
    if (burst)
        QCOMPARE(controlPoint.received().first().data, standardOkResponse);
    QTRY_COMPARE_WITH_TIMEOUT(!observer.received(standardNotify, QHostAddress(lab.address(1))).isEmpty(), burst, 1500);
}

// A NOTIFY of another instance on this machine's link is told with its
// location, once however many come within a few seconds.
void TestSsdpListener::notifiesNotedOncePerInstance()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    UpnpInstance instance(lab, 1);
    QSignalSpy noted(instance.listener, &SsdpListenerThread::instanceNotified);
    DatagramRecorder peer;
    QVERIFY(peer.listenOn(lab, 0, peerPort));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(peer.send(standardNotify, group, ssdpPort), qint64(standardNotify.size()));
        QTest::qWait(200);
    }
    QTRY_COMPARE_WITH_TIMEOUT(noted.size(), 1, 2000);
    QTest::qWait(500);
    QCOMPARE(noted.size(), 1);
    QCOMPARE(noted.first().at(0).value<QHostAddress>(), QHostAddress(lab.address(0)));
    QCOMPARE(noted.first().at(1).toByteArray(), QByteArray("http://192.0.2.2:8559/description.xml"));
}

QTEST_GUILESS_MAIN(TestSsdpListener)
#include "tst_ssdplistener.moc"
