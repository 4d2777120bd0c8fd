#include "reach/UdpServers.h"
#include "wire/EchoProbe.h"

#include <QTest>

// The echo's round-trip probe and its answer as bytes: what reads as one,
// and what the echo sends back for each datagram.
class TestEchoProbe : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void answerCarriesTheProbe();
    void tokensDiffer();
};

namespace {
const QByteArray token("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
const QByteArray probe = EchoProbe::encodeProbe({token, 0x01020304});
const QByteArray answer = EchoProbe::encodeAnswer({token, 0x01020304});
}

void TestEchoProbe::read_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("isProbe");
    QTest::addColumn<bool>("isAnswer");
    QTest::addColumn<QByteArray>("echoed"); // what the echo sends back

    QTest::newRow("probe") << probe << true << false << answer;
    QTest::newRow("answer") << answer << false << true << QByteArray("123");
    QTest::newRow("the plain probe") << QByteArray("123") << false << false << QByteArray("123");
    QTest::newRow("empty") << QByteArray() << false << false << QByteArray("123");
    QTest::newRow("probe, one byte short") << probe.chopped(1) << false << false << QByteArray("123");
    QTest::newRow("probe, one byte more") << probe + 'x' << false << false << QByteArray("123");
    QTest::newRow("word without its zero byte") << QByteArray(probe).replace(10, 1, "x") << false << false
                                                << QByteArray("123");
    QTest::newRow("another word") << QByteArray(probe).replace(0, 4, "ECHO") << false << false << QByteArray("123");
}

void TestEchoProbe::read()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, isProbe);
    QFETCH(bool, isAnswer);
    QFETCH(QByteArray, echoed);
    EchoProbe::Probe read;
    QCOMPARE(EchoProbe::readProbe(datagram, &read), isProbe);
    if (isProbe)
        QVERIFY((read == EchoProbe::Probe{token, 0x01020304}));
    QCOMPARE(EchoProbe::readAnswer(datagram, &read), isAnswer);
    if (isAnswer)
        QVERIFY((read == EchoProbe::Probe{token, 0x01020304}));
    QCOMPARE(UdpServers::answerTo(datagram), echoed);
}

// The answer is as long as the probe (the echo never sends more than it
// got) and names the same token and number, in the bytes' fixed order.
void TestEchoProbe::answerCarriesTheProbe()
{
    QCOMPARE(probe, QByteArray("Echo probe\0\x01\x02\x03\x04\x05\x06\x07\x08\x01\x02\x03\x04", 23));
    QCOMPARE(answer, QByteArray("Echo reply\0\x01\x02\x03\x04\x05\x06\x07\x08\x01\x02\x03\x04", 23));
}

void TestEchoProbe::tokensDiffer()
{
    const QByteArray first = EchoProbe::newToken();
    QCOMPARE(first.size(), EchoProbe::tokenSize);
    QVERIFY(first != EchoProbe::newToken());
}

QTEST_APPLESS_MAIN(TestEchoProbe)
#include "tst_echoprobe.moc"
