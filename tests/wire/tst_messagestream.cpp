#include "wire/ServiceProtocol.h"

#include <QTest>

// Whole messages taken off a stream's bytes as they come, in pieces or
// several in one read: the upload test's exchange.
class TestMessageStream : public QObject
{
    Q_OBJECT

private slots:
    void take_data();
    void take();
    void newWordsKeepTheFraming();
};

void TestMessageStream::take_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("taken");  // "word=argument"
    QTest::addColumn<QByteArray>("left");

    const QByteArray port("UDP upload port\0\0\0\x9c\x40", 20);
    const QByteArray report("Current UDP bandwidth\0\0\x10\0\0", 26);
    QTest::newRow("one whole") << port << QStringList{"UDP upload port=40000"} << QByteArray();
    QTest::newRow("two in one read") << port + report
                                     << QStringList{"UDP upload port=40000", "Current UDP bandwidth=1048576"} << QByteArray();
    QTest::newRow("word only so far") << QByteArray("UDP upload") << QStringList() << QByteArray("UDP upload");
    QTest::newRow("argument not yet whole") << port.left(18) << QStringList() << port.left(18);
    QTest::newRow("one and a piece") << port + report.left(5) << QStringList{"UDP upload port=40000"} << report.left(5);
    QTest::newRow("empty word") << QByteArray("\0\xff\xff\xff\xff", 5) << QStringList{"=-1"} << QByteArray();
    QTest::newRow("nothing") << QByteArray() << QStringList() << QByteArray();
}

void TestMessageStream::take()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, taken);
    QFETCH(QByteArray, left);

    QStringList seen;
    ServiceProtocol::Request message;
    while (ServiceProtocol::takeMessage(&stream, &message))
        seen << QString::fromLatin1(message.word) + QLatin1Char('=') + QString::number(message.argument);
    QCOMPARE(seen, taken);
    QCOMPARE(stream, left);
}

// Older peers read one message per read; the new words are framed as the
// old ones, byte for byte.
void TestMessageStream::newWordsKeepTheFraming()
{
    QCOMPARE(ServiceProtocol::encode(ServiceProtocol::startUdpUploadTest, 0), QByteArray("Start UDP upload test\0\0\0\0\0", 26));
    QCOMPARE(ServiceProtocol::encode(ServiceProtocol::udpUploadPort, 40000), QByteArray("UDP upload port\0\0\0\x9c\x40", 20));
    QCOMPARE(ServiceProtocol::encode(ServiceProtocol::startUdpBandwidthTest, 40000),
             QByteArray("Start UDP bandwidth test\0\0\0\x9c\x40", 29));
    QCOMPARE(ServiceProtocol::encode(ServiceProtocol::stopUdpBandwidthTest), QByteArray("Stop UDP bandwidth test\0", 24));
}

QTEST_GUILESS_MAIN(TestMessageStream)
#include "tst_messagestream.moc"
