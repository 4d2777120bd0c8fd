#include "SsdpTestKit.h"

#include "harness/LogCapture.h"
#include "upnp/SsdpListenerThread.h"

#include <QTest>

using namespace SsdpTestKit;

// The responder's NOTIFY burst: M-SEARCHes answered 10 s apart leave a
// running burst as it is (30 NOTIFYs from 1 s after the first answer); the
// source of that burst gets nothing while it rests after it, and a new
// burst once it has rested.
class TestSsdpBurst : public QObject
{
    Q_OBJECT

private slots:
    void burstIsNotRestarted();
};

void TestSsdpBurst::burstIsNotRestarted()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    const QHostAddress responder(lab.address(1));
    UpnpInstance instance(lab, 1);
    DatagramRecorder observer;
    DatagramRecorder peer;
    QVERIFY(observer.listenOnGroup(lab, 0));
    QVERIFY(peer.listenOn(lab, 0, peerPort));

    for (int request = 0; request < 3; ++request) {
        if (request > 0)
            QTest::qWait(10000);
        QCOMPARE(peer.send(mSearch, group, ssdpPort), qint64(mSearch.size()));
        QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), request + 1, 2000);
    }
    const qint64 firstAnswer = peer.received().first().atMs;
    // Resting: 30 s of burst and 10 s of rest from the first answer.
    QTest::qWait(int(firstAnswer + 32000 - nowMs()));
    QCOMPARE(peer.send(mSearch, group, ssdpPort), qint64(mSearch.size()));
    QTest::qWait(2000);
    QCOMPARE(peer.received().size(), 3);
    const QList<Received> firstBurst = observer.received("NOTIFY", responder);

    QTest::qWait(int(firstAnswer + 41000 - nowMs()));
    QCOMPARE(peer.send(mSearch, group, ssdpPort), qint64(mSearch.size()));
    QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), 4, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(observer.received("NOTIFY", responder).size() > firstBurst.size(), 2500);

    const QList<Received> answers = peer.received();
    for (const Received &answer : answers) {
        QCOMPARE(answer.data, okResponse);
        QCOMPARE(answer.sender, responder);
    }
    QCOMPARE(capture.lines(listenerModule, QStringLiteral("response M-Search success:")).size(), 4);

    QCOMPARE(firstBurst.size(), 30);
    for (const Received &message : firstBurst) {
        QCOMPARE(message.data, notify);
        QCOMPARE(message.senderPort, notifyPort);
    }
    const qint64 first = firstBurst.first().atMs - firstAnswer;
    QVERIFY2(first >= 800 && first <= 1500, qPrintable(QString::number(first)));
    for (int i = 1; i < firstBurst.size(); ++i) {
        const qint64 gap = firstBurst.at(i).atMs - firstBurst.at(i - 1).atMs;
        QVERIFY2(gap >= 700 && gap <= 1300, qPrintable(QString::number(gap)));
    }
    const qint64 last = firstBurst.last().atMs - firstAnswer;
    QVERIFY2(last >= 29500 && last <= 31500, qPrintable(QString::number(last)));
}

QTEST_GUILESS_MAIN(TestSsdpBurst)
#include "tst_ssdpburst.moc"
