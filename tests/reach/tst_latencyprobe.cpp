#include "reach/LatencyFigures.h"
#include "reach/LatencyProbe.h"
#include "reach/UdpServers.h"
#include "wire/EchoProbe.h"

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
    void whoseAnswersCount_data();
    void whoseAnswersCount();
    void knownEchoCarriesOverToTheNextPhase();
};

namespace {

// What answers a probe from the echo's port: an older echo ("123" to
// anything), this program's echo (the probe's token), or a third host
// that answers before the echo, plainly or with a token of its own guess,
// and an echo that returns the probe's bytes as they came.
enum class Echo { Older, Newer, ForgedPlainFirst, ForgedTokenFirst, Verbatim };

QByteArray forgedToken()
{
    return QByteArray(EchoProbe::tokenSize, 'x');
}

// Answers the n-th probe after delays[n] ms (negative: never) to its
// source, as `kind` does. A forger answers at once, the echo after the
// delay.
class ScriptedEcho : public QObject
{
public:
    explicit ScriptedEcho(const QList<int> &delays, Echo kind = Echo::Older) : delays(delays), kind(kind)
    {
        socket.bind(QHostAddress::LocalHost, 6970);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram probe = socket.receiveDatagram();
                const int delay = probes < this->delays.size() ? this->delays.at(probes) : 0;
                ++probes;
                answerForged(probe);
                if (delay < 0)
                    continue;
                QTimer::singleShot(delay, this, [this, probe] { reply(probe, answerTo(probe.data())); });
            }
        });
    }
    bool bound() const { return socket.state() == QAbstractSocket::BoundState; }

    QUdpSocket socket;
    QList<int> delays;
    Echo kind;
    int probes = 0;

private:
    QByteArray answerTo(const QByteArray &probe) const
    {
        if (kind == Echo::Older)
            return QByteArray("123");
        if (kind == Echo::Verbatim)
            return probe;
        return UdpServers::answerTo(probe);
    }
    void answerForged(const QNetworkDatagram &probe)
    {
        EchoProbe::Probe read;
        if (kind == Echo::ForgedPlainFirst)
            reply(probe, QByteArray("123"));
        else if (kind == Echo::ForgedTokenFirst && EchoProbe::readProbe(probe.data(), &read))
            reply(probe, EchoProbe::encodeAnswer({forgedToken(), read.number}));
    }
    void reply(const QNetworkDatagram &probe, const QByteArray &answer)
    {
        socket.writeDatagram(answer, probe.senderAddress(), quint16(probe.senderPort()));
    }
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

void TestLatencyProbe::whoseAnswersCount_data()
{
    QTest::addColumn<Echo>("echo");
    QTest::addColumn<int>("received");
    QTest::addColumn<bool>("olderEcho");
    QTest::addColumn<int>("atLeastMs"); // the quickest counted round trip

    QTest::newRow("this program's echo") << Echo::Newer << 6 << false << 0;
    QTest::newRow("older echo, marked") << Echo::Older << 6 << true << 0;
    // A third host answers each probe with "123" at once; the echo's
    // answers with the token come 300 ms later and are the only ones that
    // count.
    QTest::newRow("plain answers forged first") << Echo::ForgedPlainFirst << 6 << false << 300;
    QTest::newRow("answers with a guessed token first") << Echo::ForgedTokenFirst << 6 << false << 300;
    // Neither "123" nor an answer: nothing this prober can take.
    QTest::newRow("bytes sent back as they came") << Echo::Verbatim << 0 << false << 0;
}

void TestLatencyProbe::whoseAnswersCount()
{
    QFETCH(Echo, echo);
    QFETCH(int, received);
    QFETCH(bool, olderEcho);
    QFETCH(int, atLeastMs);

    const int delay = atLeastMs;
    ScriptedEcho scripted(QList<int>(6, delay), echo);
    QVERIFY(scripted.bound());
    LatencyProbe probe;
    QSignalSpy finished(&probe, &LatencyProbe::finished);
    probe.start(QHostAddress::LocalHost, 10, 6);
    QVERIFY(finished.wait(10000));

    const LatencyFigures f = probe.figures();
    QCOMPARE(f.sent, 6);
    QCOMPARE(f.received, received);
    QCOMPARE(f.olderEcho, olderEcho);
    QCOMPARE(probe.peerReturnsTokens(), received > 0 && !olderEcho);
    if (received > 0)
        QVERIFY2(f.minMs >= atLeastMs && f.maxMs < atLeastMs + 200, qPrintable(QString::number(f.minMs)));
}

// Once the echo has returned a token, a later phase toward the same peer
// takes no plain answer, even when no answer with the token comes; a
// forgotten or another peer starts unknown.
void TestLatencyProbe::knownEchoCarriesOverToTheNextPhase()
{
    LatencyProbe probe;
    QSignalSpy finished(&probe, &LatencyProbe::finished);
    {
        ScriptedEcho newer(QList<int>(3, 0), Echo::Newer);
        probe.start(QHostAddress::LocalHost, 10, 3);
        QVERIFY(finished.wait(10000));
        QCOMPARE(probe.figures().received, 3);
    }
    {
        ScriptedEcho forger(QList<int>(3, -1), Echo::ForgedPlainFirst);
        QVERIFY(forger.bound());
        probe.start(QHostAddress::LocalHost, 10, 3);
        QVERIFY(finished.wait(10000));
        QCOMPARE(probe.figures().sent, 3);
        QCOMPARE(probe.figures().received, 0);
    }
    {
        ScriptedEcho older(QList<int>(3, 0), Echo::Older);
        probe.forgetPeer();
        probe.start(QHostAddress::LocalHost, 10, 3);
        QVERIFY(finished.wait(10000));
        QCOMPARE(probe.figures().received, 3);
        QVERIFY(probe.figures().olderEcho);
    }
}

QTEST_GUILESS_MAIN(TestLatencyProbe)
#include "tst_latencyprobe.moc"
