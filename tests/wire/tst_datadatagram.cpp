#include "wire/DataDatagram.h"

#include <QTest>

// The data datagram's send time, in the filler an older reader skips.
class TestDataDatagram : public QObject
{
    Q_OBJECT

private slots:
    void sendTime_data();
    void sendTime();
    void olderSendersHoldNone();
};

void TestDataDatagram::sendTime_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("stamped");
    QTest::addColumn<bool>("read");

    QTest::newRow("full size") << 1472 << qint64(12345678) << true;
    QTest::newRow("zero") << 1472 << qint64(0) << true;
    QTest::newRow("just room") << 13 << qint64(40000000) << true;
    QTest::newRow("no room") << 12 << qint64(1) << false;
    QTest::newRow("header only") << 5 << qint64(1) << false;
}

void TestDataDatagram::sendTime()
{
    QFETCH(int, size);
    QFETCH(qint64, stamped);
    QFETCH(bool, read);

    QByteArray datagram = DataDatagram::make(size);
    DataDatagram::setSequence(datagram.data(), 77);
    DataDatagram::setSendTime(datagram.data(), datagram.size(), stamped);
    qint64 time = -1;
    QCOMPARE(DataDatagram::readSendTime(datagram.constData(), datagram.size(), &time), read);
    if (read)
        QCOMPARE(time, stamped);
    // The header reads as before.
    qint32 sequence = 0;
    QVERIFY(DataDatagram::read(datagram.constData(), datagram.size(), &sequence));
    QCOMPARE(sequence, 77);
    QCOMPARE(datagram.size(), size);
    if (size > 13)
        QCOMPARE(datagram.mid(13), QByteArray(size - 13, 'a'));
}

void TestDataDatagram::olderSendersHoldNone()
{
    QByteArray older(1472, 'a');
    older[0] = '\0';
    qint64 time = -1;
    QVERIFY(!DataDatagram::readSendTime(older.constData(), older.size(), &time));
}

QTEST_GUILESS_MAIN(TestDataDatagram)
#include "tst_datadatagram.moc"
