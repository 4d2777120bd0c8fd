#include "SsdpTestKit.h"

#include "harness/LogCapture.h"
#include "upnp/MSearchSender.h"
#include "upnp/SsdpListenerThread.h"

#include <QTest>

using namespace SsdpTestKit;

// A check with no other instance on the network: 30 requests, then one
// searchResult(false) about 29 s in and one ssdpRecieveResult(false) at
// 30 s; the machine's own traffic counts for nothing. An answer that comes
// after the verdict only extends the found list.
class TestUpnpNoPeer : public QObject
{
    Q_OBJECT

private slots:
    void bothHalvesFailAfterTheirTime();
};

void TestUpnpNoPeer::bothHalvesFailAfterTheirTime()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    const QHostAddress tester(lab.address(0));
    UpnpInstance instance(lab, 0);
    DatagramRecorder observer;
    QVERIFY(observer.listenOnGroup(lab, 1));

    const qint64 started = nowMs();
    instance.search->startTestSearch(QHostAddress(lab.address(1)));
    instance.listener->startWaitNotify(30, QHostAddress(lab.address(1)));
    QTRY_COMPARE_WITH_TIMEOUT(instance.notifyResults.results.size(), 1, 33000);
    QTest::qWait(2000);

    QCOMPARE(instance.searchResults.results, QList<bool>{false});
    const qint64 searchEnded = instance.searchResults.atMs.first() - started;
    QVERIFY2(searchEnded >= 28500 && searchEnded <= 30500, qPrintable(QString::number(searchEnded)));
    QCOMPARE(instance.notifyResults.results, QList<bool>{false});
    const qint64 waitEnded = instance.notifyResults.atMs.first() - started;
    QVERIFY2(waitEnded >= 29500 && waitEnded <= 31500, qPrintable(QString::number(waitEnded)));

    const QList<Received> requests = observer.received("M-SEARCH", tester);
    QCOMPARE(requests.size(), 30);
    for (const Received &request : requests) {
        QCOMPARE(request.data, mSearch);
        QCOMPARE(request.senderPort, searchPort);
    }
    QVERIFY(requests.first().atMs - started < 500);
    QVERIFY(observer.received("NOTIFY", tester).isEmpty());
    QVERIFY(capture.lines(listenerModule, QStringLiteral("response M-Search")).isEmpty());

    const QString late = QStringLiteral("receive M-Search reply from:") + lab.address(1);
    observer.send(okResponse, tester, searchPort);
    QTRY_VERIFY_WITH_TIMEOUT(capture.contains(searchModule, 6, late), 2000);
    observer.send(okResponse, tester, searchPort);
    QTest::qWait(1000);
    QCOMPARE(capture.lines(searchModule, late).size(), 1);
    QCOMPARE(instance.searchResults.results, QList<bool>{false});
}

QTEST_GUILESS_MAIN(TestUpnpNoPeer)
#include "tst_upnpnopeer.moc"
