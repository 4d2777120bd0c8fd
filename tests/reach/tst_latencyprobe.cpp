#include "reach/LatencyFigures.h"
#include "reach/LatencyProbe.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

// Round trips through an echo: the figures of a phase as a table, and the
// probe against a scripted echo that answers at once, late, out of order or
// not at all, on loopback in the test's own namespace.
class TestLatencyProbe : public QObject
{
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void answers_data();
    void answers();
};

namespace {

// Answers the n-th probe after delays[n] ms (negative: never), with the
// echo's bytes, to its source, as the echo service does.
class ScriptedEcho : public QObject
{
public:
    explicit ScriptedEcho(const QList<int> &delays) : delays(delays)
    {
        socket.bind(QHostAddress::LocalHost, 6970);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram probe = socket.receiveDatagram();
                const int delay = probes < this->delays.size() ? this->delays.at(probes) : 0;
                ++probes;
                if (delay < 0)
                    continue;
                QTimer::singleShot(delay, this, [this, probe] {
                    socket.writeDatagram(QByteArray("123"), probe.senderAddress(), quint16(probe.senderPort()));
                });
            }
        });
    }
    bool bound() const { return socket.state() == QAbstractSocket::BoundState; }

    QUdpSocket socket;
    QList<int> delays;
    int probes = 0;
};

} // namespace

void TestLatencyProbe::figures_data()
{
    QTest::addColumn<QList<double>>("roundTrips");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QList<double>>("expected"); // min, median, p90, max, jitter

    QTest::newRow("one") << QList<double>{5} << 1 << QList<double>{5, 5, 5, 5, 0};
    QTest::newRow("odd count, in order") << QList<double>{1, 2, 3, 4, 5} << 5 << QList<double>{1, 3, 4.6, 5, 1};
    QTest::newRow("even count, median between") << QList<double>{10, 2, 8, 4} << 6
                                                << QList<double>{2, 6, 9.4, 10, 6};
    QTest::newRow("ten, one outlier") << QList<double>{1, 1, 1, 1, 1, 1, 1, 1, 1, 101} << 12
                                      << QList<double>{1, 1, 11, 101, 100.0 / 9};
}

void TestLatencyProbe::figures()
{
    QFETCH(QList<double>, roundTrips);
    QFETCH(int, sent);
    QFETCH(QList<double>, expected);
    const LatencyFigures f = LatencyFigures::of(roundTrips, sent);
    QCOMPARE(f.sent, sent);
    QCOMPARE(f.received, int(roundTrips.size()));
    const QList<double> actual{f.minMs, f.medianMs, f.p90Ms, f.maxMs, f.jitterMs};
    for (int i = 0; i < 5; ++i)
        QVERIFY2(qFuzzyCompare(1 + actual.at(i), 1 + expected.at(i)), qPrintable(QStringLiteral("%1: %2").arg(i).arg(actual.at(i))));
}

void TestLatencyProbe::answers_data()
{
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("atLeastMs"); // the slowest answered round trip
    QTest::addColumn<int>("belowMs");

    QTest::newRow("all at once") << QList<int>{0, 0, 0, 0, 0, 0} << 6 << 0 << 200;
    QTest::newRow("out of order") << QList<int>{400, 0, 0, 0, 0, 0} << 6 << 400 << 1000;
    // The late answer reaches a socket that is gone: it is neither counted
    // nor taken for another probe's.
    QTest::newRow("one too late") << QList<int>{0, 2600, 0, 0, 0, 0} << 5 << 0 << 200;
    QTest::newRow("two never") << QList<int>{-1, 0, 0, -1, 0, 0} << 4 << 0 << 200;
    QTest::newRow("none") << QList<int>{-1, -1, -1, -1, -1, -1} << 0 << 0 << 0;
}

void TestLatencyProbe::answers()
{
    QFETCH(QList<int>, delays);
    QFETCH(int, received);
    QFETCH(int, atLeastMs);
    QFETCH(int, belowMs);

    ScriptedEcho echo(delays);
    QVERIFY(echo.bound());
    LatencyProbe probe;
    QSignalSpy finished(&probe, &LatencyProbe::finished);
    probe.start(QHostAddress::LocalHost, 10, int(delays.size()));
    QVERIFY(finished.wait(10000));
    QTest::qWait(LatencyProbe::answerWaitMs); // any late answer arrives

    const LatencyFigures f = probe.figures();
    QCOMPARE(echo.probes, int(delays.size()));
    QCOMPARE(f.sent, int(delays.size()));
    QCOMPARE(f.received, received);
    if (received > 0) {
        QVERIFY2(f.maxMs >= atLeastMs && f.maxMs < belowMs, qPrintable(QString::number(f.maxMs)));
        QVERIFY2(f.minMs < 200, qPrintable(QString::number(f.minMs)));
    }
    // Each answer keeps when its probe left: ten a second from the phase's
    // start, so six probes leave within about half a second, 100 ms apart.
    const QList<RoundTrip> answered = probe.roundTrips();
    QCOMPARE(answered.size(), received);
    QList<double> sentAt;
    for (const RoundTrip &r : answered) {
        QVERIFY2(r.atMs >= 0 && r.atMs < 1000, qPrintable(QString::number(r.atMs)));
        sentAt.append(r.atMs);
    }
    std::sort(sentAt.begin(), sentAt.end());
    for (qsizetype i = 1; i < sentAt.size(); ++i)
        QVERIFY2(sentAt.at(i) - sentAt.at(i - 1) >= 50, qPrintable(QString::number(sentAt.at(i))));
    if (received > 0) {
        const auto slowest = std::max_element(answered.begin(), answered.end(),
                                              [](const RoundTrip &a, const RoundTrip &b) { return a.ms < b.ms; });
        QCOMPARE(slowest->ms, f.maxMs);
    }
    QCOMPARE(finished.size(), 1);
}

QTEST_GUILESS_MAIN(TestLatencyProbe)
#include "tst_latencyprobe.moc"
