#include "common/PeerText.h"

#include <QTest>

// Text from the network as a line, a file or a widget gets it: one line,
// read the way it was written, never longer than the cap.
class TestPeerText : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void utf16_data();
    void utf16();
};

namespace {
const QString mark = PeerText::cutMark;

// What every result holds to, whatever came in.
void verifyFit(const QString &result, int maxChars)
{
    QVERIFY2(PeerText::length(result) <= maxChars, qPrintable(result));
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        QVERIFY2(!c.isSurrogate() || (c.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate())
                     || (c.isLowSurrogate() && i > 0 && result.at(i - 1).isHighSurrogate()),
                 qPrintable(result));
        if (c.isHighSurrogate())
            QVERIFY(!PeerText::isForbidden(QChar::surrogateToUcs4(c, result.at(i + 1))));
        else if (!c.isSurrogate())
            QVERIFY2(!PeerText::isForbidden(c.unicode()), qPrintable(result));
    }
}

QString repeated(const QString &text, int times)
{
    return text.repeated(times);
}
}

void TestPeerText::bytes_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QByteArray() << 64 << QString();
    QTest::newRow("plain name kept") << QByteArray("WiFi Test Tool on lab-host") << 64
                                     << QStringLiteral("WiFi Test Tool on lab-host");
    QTest::newRow("letters of every script kept") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80")
                                                  << 64 << QStringLiteral("Grüße 日本 \U0001F600");
    // A name that would print a second, forged line.
    QTest::newRow("line feed") << QByteArray("host\n192.0.2.9 forged") << 64
                               << QStringLiteral("host\\x0a192.0.2.9 forged");
    QTest::newRow("carriage return, tab, zero") << QByteArray("a\rb\tc\0d", 7) << 64
                                                << QStringLiteral("a\\x0db\\x09c\\x00d");
    QTest::newRow("escape sequence of a terminal") << QByteArray("\x1b[2J\x1b]0;title\x07") << 64
                                                   << QStringLiteral("\\x1b[2J\\x1b]0;title\\x07");
    QTest::newRow("DEL and C1 controls") << QByteArray("a\x7f" "b\xc2\x85" "c\xc2\x9b") << 64
                                         << QStringLiteral("a\\x7fb\\x85c\\x9b");
    QTest::newRow("line separator") << QByteArray("eth0\xe2\x80\xa8" "forged") << 64
                                    << QStringLiteral("eth0\\u2028forged");
    QTest::newRow("paragraph separator") << QByteArray("a\xe2\x80\xa9" "b") << 64 << QStringLiteral("a\\u2029b");
    QTest::newRow("right-to-left override") << QByteArray("abc\xe2\x80\xae" "fdp.exe") << 64
                                            << QStringLiteral("abc\\u202efdp.exe");
    QTest::newRow("isolates and marks") << QByteArray("\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f") << 64
                                        << QStringLiteral("\\u2066x\\u2069\\u200f");
    QTest::newRow("zero-width characters, byte order mark, soft hyphen")
        << QByteArray("a\xe2\x80\x8b" "b\xe2\x80\x8d" "c\xef\xbb\xbf" "d\xc2\xad") << 64
        << QStringLiteral("a\\u200bb\\u200dc\\ufeffd\\xad");
    QTest::newRow("tag character beyond the first plane") << QByteArray("x\xf3\xa0\x80\x81y") << 64
                                                          << QStringLiteral("x\\U000e0001y");
    QTest::newRow("invalid byte") << QByteArray("a\xff" "b") << 64 << QStringLiteral("a\uFFFDb");
    QTest::newRow("sequence cut short") << QByteArray("a\xe2\x82") << 64 << QStringLiteral("a\uFFFD\uFFFD");
    QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80" "b") << 64
                                       << QStringLiteral("a\uFFFD\uFFFD\uFFFDb");
    QTest::newRow("an escape as text stays text") << QByteArray("a\\x0ab") << 64 << QStringLiteral("a\\x0ab");

    QTest::newRow("at the cap, whole") << QByteArray(10, 'a') << 10 << QString(10, QLatin1Char('a'));
    QTest::newRow("one past the cap, cut with the mark") << QByteArray(11, 'a') << 10
                                                         << QString(9, QLatin1Char('a')) + mark;
    QTest::newRow("60 KB name") << QByteArray(60000, 'n') << 64 << QString(63, QLatin1Char('n')) + mark;
    QTest::newRow("characters beyond the first plane are cut whole")
        << QByteArray("\xf0\x9f\x98\x80").repeated(11) << 10 << repeated(QStringLiteral("\U0001F600"), 9) + mark;
    QTest::newRow("long, read up to a character's first byte")
        << QByteArray("a") + QByteArray("\xf0\x9f\x98\x80").repeated(20) << 10
        << QStringLiteral("a") + repeated(QStringLiteral("\U0001F600"), 8) + mark;
    QTest::newRow("two-byte characters, long") << QByteArray("\xc3\xa9").repeated(1000) << 10
                                               << repeated(QStringLiteral("é"), 9) + mark;
    QTest::newRow("an escape is never cut") << QByteArray("abc\n") << 6 << QStringLiteral("abc") + mark;
    QTest::newRow("an escape that fits before the mark") << QByteArray("abc\ndef") << 8
                                                         << QStringLiteral("abc\\x0a") + mark;
    QTest::newRow("escapes alone") << QByteArray(100, '\x01') << 20
                                   << QStringLiteral("\\x01").repeated(4) + mark;
    QTest::newRow("cap of one") << QByteArray("ab") << 1 << mark;
    QTest::newRow("cap of one, one character") << QByteArray("a") << 1 << QStringLiteral("a");
}

void TestPeerText::bytes()
{
    QFETCH(QByteArray, utf8);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    const QString result = PeerText::clean(utf8, maxChars);
    QCOMPARE(result, expected);
    verifyFit(result, maxChars);
    // The same text decoded first gives the same.
    QCOMPARE(PeerText::clean(QString::fromUtf8(utf8), maxChars), expected);
}

void TestPeerText::utf16_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");

    const QChar high(char16_t(0xd83d));
    const QChar low(char16_t(0xde00));
    QTest::newRow("lone high surrogate") << QString(QStringLiteral("a") + high + QStringLiteral("b")) << 64
                                         << QStringLiteral("a\uFFFDb");
    QTest::newRow("lone low surrogate at the end") << QString(QStringLiteral("a") + low) << 64
                                                   << QStringLiteral("a\uFFFD");
    QTest::newRow("pair in the wrong order") << QString(QString(low) + high) << 64 << QStringLiteral("\uFFFD\uFFFD");
    QTest::newRow("pair kept") << QString(QString(high) + low) << 64 << QStringLiteral("\U0001F600");
    QTest::newRow("Latin-1 word with controls") << QString::fromLatin1("Gr\xfc\xdf" "e\n\x85") << 64
                                                << QStringLiteral("Grüße\\x0a\\x85");
}

void TestPeerText::utf16()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    const QString result = PeerText::clean(text, maxChars);
    QCOMPARE(result, expected);
    verifyFit(result, maxChars);
}

QTEST_APPLESS_MAIN(TestPeerText)
#include "tst_peertext.moc"
