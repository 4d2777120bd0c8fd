#include "common/RecentSources.h"

#include <QTest>

class TestRecentSources : public QObject
{
    Q_OBJECT

private slots:
    void notedSourceIsKnown();
    void fullRecordForgetsTheOldest();
};

void TestRecentSources::notedSourceIsKnown()
{
    RecentSources sources;
    QVERIFY(!sources.sinceMs(0xc0000201));
    sources.note(0xc0000201);
    QTest::qSleep(20);
    QVERIFY(sources.sinceMs(0xc0000201).value() >= 20);
    sources.note(0xc0000201);
    QVERIFY(sources.sinceMs(0xc0000201).value() < 20);
    QVERIFY(!sources.sinceMs(0xc0000202));
}

void TestRecentSources::fullRecordForgetsTheOldest()
{
    RecentSources sources;
    sources.note(1);
    QTest::qSleep(5);
    for (quint32 source = 2; source <= 256; ++source)
        sources.note(source);
    // Noting one it holds again makes no room.
    QCOMPARE(sources.note(2), std::optional<quint32>());
    QVERIFY(sources.sinceMs(1));
    QCOMPARE(sources.note(257), std::optional<quint32>(1));
    QVERIFY(!sources.sinceMs(1));
    QVERIFY(sources.sinceMs(2));
    QVERIFY(sources.sinceMs(257));
}

QTEST_APPLESS_MAIN(TestRecentSources)
#include "tst_recentsources.moc"
