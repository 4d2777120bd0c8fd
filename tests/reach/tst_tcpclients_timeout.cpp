#include "ScriptedTcpPeer.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "wire/ServiceProtocol.h"
#include "reach/TcpClients.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

// The 30-second limit of a TCP probe run: ports that accept and stay silent
// fail with a time-out line, and a second start during the run changes
// nothing.
class TestTcpClientsTimeout : public QObject
{
    Q_OBJECT

private slots:
    void silentPortsTimeOut();
};

void TestTcpClientsTimeout::silentPortsTimeOut()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    LogCapture capture;

    using S = ScriptedTcpPeer;
    const QList<S::Script> scripts = {S::Silent, S::Greets, S::Silent, S::Refused};
    std::vector<std::unique_ptr<S>> peers;
    {
        NetLab::Scope in(lab, 1);
        for (int i = 0; i < scripts.size(); ++i) {
            peers.push_back(std::make_unique<S>(scripts.at(i)));
            QVERIFY(peers.back()->listen(quint16(ServiceProtocol::ports.at(i))));
        }
    }

    // The prober stays in its host throughout: a refused connection is
    // retried with a new socket.
    NetLab::Scope in(lab, 0);
    TcpClients probe;
    QSignalSpy finished(&probe, &TcpClients::connectFinished);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(probe.startConnect(QHostAddress(lab.address(1))), 0);

    // Well into the run, with 8558 and 9528 decided: a second start, even
    // to another peer, is refused and neither restarts the time-out nor
    // touches the outcome.
    const int secondStartAfterMs = 5000;
    QTest::qWait(secondStartAfterMs);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(probe.startConnect(QHostAddress(lab.address(2))), -1);

    const int limitMs = 30000; // a silent port is given up 30 s after the start
    QVERIFY(finished.wait(limitMs));
    const qint64 elapsed = clock.elapsed();
    // The time-out timer is coarse: it may round to a whole second.
    QVERIFY2(elapsed > limitMs - 1000 && elapsed < limitMs + secondStartAfterMs / 2,
             qPrintable(QString::number(elapsed)));
    QTest::qWait(1500);
    QCOMPARE(finished.count(), 1);

    const QList<QVariant> outcome = finished.first();
    QCOMPARE(outcome.at(0).value<QList<int>>(), QList<int>{8558});
    // The refusal came first; the silent ports time out in port order.
    QCOMPARE(outcome.at(1).value<QList<int>>(), (QList<int>{9528, 8557, 9527}));
    QCOMPARE(outcome.at(2).toInt(), 8558);

    QStringList texts;
    for (const LogCapture::Line &line : capture.lines("TcpClients")) {
        QCOMPARE(line.level, int(LogSystem::MajorMsg));
        texts.append(line.text);
    }
    QCOMPARE(texts.size(), 4);
    QStringList early = texts.mid(0, 2);
    early.sort();
    QCOMPARE(early, (QStringList{"Receive error, port:9528, e:0", "Receive reply, port:8558"}));
    QCOMPARE(texts.mid(2), (QStringList{"TCP connect timeout, port:8557", "TCP connect timeout, port:9527"}));
}

QTEST_GUILESS_MAIN(TestTcpClientsTimeout)
#include "tst_tcpclients_timeout.moc"
