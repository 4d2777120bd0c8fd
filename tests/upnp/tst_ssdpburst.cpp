#include "SsdpTestKit.h"

#include "harness/LogCapture.h"
#include "upnp/SsdpListenerThread.h"

#include <QTest>

using namespace SsdpTestKit;

// The responder's NOTIFY burst: three M-SEARCHes answered 10 s apart keep the
// burst going from 1 s after the first answer until 30 s after the last.
class TestSsdpBurst : public QObject
{
    Q_OBJECT

private slots:
    void burstLastsUntil30sAfterTheLastAnswer();
};

void TestSsdpBurst::burstLastsUntil30sAfterTheLastAnswer()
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
    QTest::qWait(33000);

    const QList<Received> answers = peer.received();
    for (const Received &answer : answers) {
        QCOMPARE(answer.data, okResponse);
        QCOMPARE(answer.sender, responder);
    }
    QCOMPARE(capture.lines(listenerModule, QStringLiteral("response M-Search success:")).size(), 3);

    const QList<Received> notifies = observer.received("NOTIFY", responder);
    QVERIFY2(notifies.size() >= 46 && notifies.size() <= 52, qPrintable(QString::number(notifies.size())));
    for (const Received &message : notifies) {
        QCOMPARE(message.data, notify);
        QCOMPARE(message.senderPort, notifyPort);
    }
    const qint64 first = notifies.first().atMs - answers.first().atMs;
    QVERIFY2(first >= 800 && first <= 1500, qPrintable(QString::number(first)));
    // A restart lets up to two intervals pass; never more.
    for (int i = 1; i < notifies.size(); ++i) {
        const qint64 gap = notifies.at(i).atMs - notifies.at(i - 1).atMs;
        QVERIFY2(gap <= 2300, qPrintable(QString::number(gap)));
    }
    const qint64 last = notifies.last().atMs - answers.last().atMs;
    QVERIFY2(last >= 29500 && last <= 31500, qPrintable(QString::number(last)));
}

QTEST_GUILESS_MAIN(TestSsdpBurst)
#include "tst_ssdpburst.moc"
