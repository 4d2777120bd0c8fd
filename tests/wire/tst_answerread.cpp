#include "wire/ServiceProtocol.h"

#include <QTest>

using Read = ServiceProtocol::AnswerRead;
Q_DECLARE_METATYPE(Read)

// An answer frame read from a stream: where it stands after the bytes so
// far, and the payload once complete.
class TestAnswerRead : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void encodedFrameReadsBack();
};

void TestAnswerRead::frames_data()
{
    QTest::addColumn<QByteArray>("soFar");
    QTest::addColumn<Read>("read");
    QTest::addColumn<QByteArray>("payload");
    const QByteArray word = QByteArray("Request Peer Facts\0", 19);

    QTest::newRow("whole") << word + QByteArray("\0\0\0\x02{}", 6) << Read::Complete << QByteArray("{}");
    QTest::newRow("empty payload") << word + QByteArray(4, '\0') << Read::Complete << QByteArray();
    QTest::newRow("bytes after it stay unread")
        << word + QByteArray("\0\0\0\x01xyz", 7) << Read::Complete << QByteArray("x");
    QTest::newRow("nothing yet") << QByteArray() << Read::Incomplete << QByteArray();
    QTest::newRow("part of the word") << QByteArray("Request Pe") << Read::Incomplete << QByteArray();
    QTest::newRow("part of the size") << word + QByteArray("\0\0", 2) << Read::Incomplete << QByteArray();
    QTest::newRow("part of the payload") << word + QByteArray("\0\0\0\x05{}", 6) << Read::Incomplete << QByteArray();
    QTest::newRow("another word") << QByteArray("Test complete\0", 14) << Read::Malformed << QByteArray();
    QTest::newRow("the greeting") << QByteArray("Tesk reply") << Read::Malformed << QByteArray();
    QTest::newRow("word without its zero")
        << QByteArray("Request Peer Facts!") << Read::Malformed << QByteArray();
    QTest::newRow("negative size") << word + QByteArray("\xff\xff\xff\xff", 4) << Read::Malformed << QByteArray();
    QTest::newRow("size above the limit") << word + QByteArray("\0\0\x20\x01", 4) << Read::Malformed << QByteArray();
    QTest::newRow("size at the limit, incomplete")
        << word + QByteArray("\0\0\x20\0", 4) << Read::Incomplete << QByteArray();
}

void TestAnswerRead::frames()
{
    QFETCH(QByteArray, soFar);
    QFETCH(Read, read);
    QFETCH(QByteArray, payload);
    QByteArray got;
    QCOMPARE(ServiceProtocol::readAnswer(soFar, "Request Peer Facts", &got), read);
    QCOMPARE(got, payload);
}

void TestAnswerRead::encodedFrameReadsBack()
{
    const QByteArray payload(3000, 'a');
    const QByteArray frame = ServiceProtocol::encodeAnswer("Request Peer Facts", payload);
    QCOMPARE(frame.left(23), QByteArray("Request Peer Facts\0\0\0\x0b\xb8", 23));
    QByteArray got;
    QCOMPARE(ServiceProtocol::readAnswer(frame, "Request Peer Facts", &got), Read::Complete);
    QCOMPARE(got, payload);
}

QTEST_APPLESS_MAIN(TestAnswerRead)
#include "tst_answerread.moc"
