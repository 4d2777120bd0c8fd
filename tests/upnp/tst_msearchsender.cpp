#include "SsdpTestKit.h"

#include "harness/LogCapture.h"
#include "upnp/MSearchSender.h"
#include "upnp/SsdpListenerThread.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace SsdpTestKit;

// The discovery client against scripted answers. Host 0 searches; the other
// hosts answer with crafted datagrams to its port 21000.
class TestMSearchSender : public QObject
{
    Q_OBJECT

private slots:
    void backgroundSearchReportsAfterOneSecond();
    void answers_data();
    void answers();
    void peersFoundInOrderOfArrival();
    void onlyThePeerCounts();
};

namespace {
const QString replyLine = QStringLiteral("receive M-Search reply from:");
}

// One request 1 s after the call, and the report right after it: a real
// peer's answer to that request arrives too late for the list.
void TestMSearchSender::backgroundSearchReportsAfterOneSecond()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    const QHostAddress searcher(lab.address(0));
    UpnpInstance peer(lab, 1);
    MSearchSender *search;
    DatagramRecorder observer;
    {
        NetLab::Scope inside(lab, 0);
        search = new MSearchSender;
    }
    QVERIFY(observer.listenOnGroup(lab, 1));
    QSignalSpy detected(search, &MSearchSender::serverDetetect);

    const qint64 started = nowMs();
    search->startSearch(1);
    QVERIFY(detected.wait(3000));
    const qint64 after = nowMs() - started;
    QVERIFY2(after >= 900 && after <= 2000, qPrintable(QString::number(after)));
    QVERIFY(detected.first().first().value<QList<QHostAddress>>().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(capture.contains(searchModule, 6, replyLine + lab.address(1)), 2000);
    QTest::qWait(1000);
    QCOMPARE(detected.size(), 1);
    const QList<Received> requests = observer.received("M-SEARCH", searcher);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().data, mSearch);
    QCOMPARE(requests.first().senderPort, searchPort);
    delete search;
}

void TestMSearchSender::answers_data()
{
    QTest::addColumn<QByteArrayList>("datagrams");
    QTest::addColumn<bool>("matching");

    QByteArray otherDevice = okResponse;
    otherDevice.replace("DorselReachability", "MediaRenderer");
    QByteArray afterZero = okResponse;
    afterZero.insert(afterZero.indexOf("ST: "), '\0');
    const QByteArray withoutOk = "HTTP/1.1 404 Not Found\r\nST: " + urn + "\r\n\r\n";

    QTest::newRow("exact 200 OK") << QByteArrayList{okResponse} << true;
    QTest::newRow("200 OK for another device type") << QByteArrayList{otherDevice} << false;
    QTest::newRow("device type without 200 OK") << QByteArrayList{withoutOk} << false;
    QTest::newRow("device type after a zero byte") << QByteArrayList{afterZero} << false;
    QTest::newRow("empty datagram first") << QByteArrayList{QByteArray(), okResponse} << true;
}

// A matching answer ends the test search at once with true: no further
// requests, and the peer is logged and listed once however often it answers.
void TestMSearchSender::answers()
{
    QFETCH(QByteArrayList, datagrams);
    QFETCH(bool, matching);

    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    const QHostAddress searcher(lab.address(0));
    UpnpInstance instance(lab, 0);
    DatagramRecorder peer;
    QVERIFY(peer.listenOnGroup(lab, 1));

    instance.search->startTestSearch(QHostAddress(lab.address(1)));
    QTest::qWait(300);
    for (int round = 0; round < 2; ++round) {
        for (const QByteArray &datagram : std::as_const(datagrams))
            peer.send(datagram, searcher, searchPort);
        QTest::qWait(100);
    }
    QTest::qWait(2200);

    const int requests = peer.received("M-SEARCH", searcher).size();
    if (matching) {
        QCOMPARE(instance.searchResults.results, QList<bool>{true});
        QCOMPARE(requests, 1);
        QCOMPARE(capture.lines(searchModule, replyLine).size(), 1);
        QVERIFY(capture.contains(searchModule, 6, replyLine + lab.address(1)));
    } else {
        QVERIFY(instance.searchResults.results.isEmpty());
        QVERIFY(requests >= 3);
        QVERIFY(capture.lines(searchModule, replyLine).isEmpty());
    }
}

// Answers that queue up on the socket before it is read are all taken, and
// the found list keeps them in order of arrival.
void TestMSearchSender::peersFoundInOrderOfArrival()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    const QHostAddress searcher(lab.address(0));
    MSearchSender *search;
    DatagramRecorder first;
    DatagramRecorder second;
    {
        NetLab::Scope inside(lab, 0);
        search = new MSearchSender;
    }
    QVERIFY(first.listenOn(lab, 2, ssdpPort));
    QVERIFY(second.listenOn(lab, 1, ssdpPort));
    QSignalSpy detected(search, &MSearchSender::serverDetetect);

    search->startSearch(3);
    first.send(okResponse, searcher, searchPort);
    second.send("HTTP/1.1 200 OK\r\n\r\n", searcher, searchPort);
    second.send(okResponse, searcher, searchPort);
    first.send(okResponse, searcher, searchPort);
    QThread::msleep(300);

    QVERIFY(detected.wait(5000));
    const QList<QHostAddress> expected{QHostAddress(lab.address(2)), QHostAddress(lab.address(1))};
    QCOMPARE(detected.first().first().value<QList<QHostAddress>>(), expected);
    const auto lines = capture.lines(searchModule, replyLine);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).text, replyLine + lab.address(2));
    QCOMPARE(lines.at(1).text, replyLine + lab.address(1));
    delete search;
}

// A test search counts only the peer's answer: another instance's answers
// are told once and leave the search running until the peer answers.
void TestMSearchSender::onlyThePeerCounts()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    const QHostAddress searcher(lab.address(0));
    UpnpInstance instance(lab, 0);
    QSignalSpy others(instance.search, &MSearchSender::otherAnswered);
    DatagramRecorder peer;
    DatagramRecorder third;
    QVERIFY(peer.listenOnGroup(lab, 1));
    QVERIFY(third.listenOn(lab, 2, ssdpPort));

    instance.search->startTestSearch(QHostAddress(lab.address(1)));
    for (int round = 0; round < 2; ++round) {
        third.send(okResponse, searcher, searchPort);
        QTest::qWait(100);
    }
    QTest::qWait(2200);
    QVERIFY(instance.searchResults.results.isEmpty());
    QVERIFY(peer.received("M-SEARCH", searcher).size() >= 3);
    QCOMPARE(others.size(), 1);
    QCOMPARE(others.first().first().value<QHostAddress>(), QHostAddress(lab.address(2)));

    peer.send(okResponse, searcher, searchPort);
    QTRY_COMPARE_WITH_TIMEOUT(instance.searchResults.results, QList<bool>{true}, 2000);
    QCOMPARE(others.size(), 1);
}

QTEST_GUILESS_MAIN(TestMSearchSender)
#include "tst_msearchsender.moc"
