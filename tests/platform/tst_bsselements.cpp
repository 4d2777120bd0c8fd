#include <BssElements.h>
#include <ChannelSpan.h>
#include <SsidText.h>
#include <WifiChannel.h>

#include <QTest>

// What a network's elements say of it, made safe to show, and where its
// channel lies: the pure pieces the radio's readers are made of.
class TestBssElements : public QObject
{
    Q_OBJECT

private slots:
    void frequencyOfChannel_data();
    void frequencyOfChannel();
    void spansOverlap_data();
    void spansOverlap();
    void printableName_data();
    void printableName();
    void elements_data();
    void elements();
};

namespace {

QByteArray element(int id, const QByteArray &body)
{
    return QByteArray(1, char(id)) + QByteArray(1, char(body.size())) + body;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int v : values)
        result.append(char(v));
    return result;
}

QByteArray ssid(const QByteArray &name)
{
    return element(0, name);
}

// HT operation: primary channel, then the byte with the secondary channel's
// offset (1 above, 3 below) and the station's width (0x04: any); the rest of
// its 22 bytes do not matter here.
QByteArray ht(int primary, int param)
{
    return element(61, bytes({primary, param}) + QByteArray(20, '\0'));
}

// VHT operation: width code, centre segments 0 and 1, basic MCS set.
QByteArray vht(int width, int seg0, int seg1)
{
    return element(192, bytes({width, seg0, seg1, 0xfc, 0xff}));
}

// HE operation (extension 36) with its optional fields as `params` flags
// them: VHT information (0x004000), co-hosted BSS (0x008000), 6 GHz
// information (0x020000: primary, control with the width code, centre
// segments 0 and 1, minimum rate).
QByteArray he(int params, const QByteArray &optional)
{
    return element(255, bytes({36, params & 0xff, (params >> 8) & 0xff, (params >> 16) & 0xff, 0x00, 0xfc, 0xff})
                            + optional);
}

QByteArray sixGhzInfo(int primary, int widthCode, int seg0, int seg1)
{
    return bytes({primary, widthCode, seg0, seg1, 6});
}

// EHT operation (extension 106): parameters (0x01: information present),
// basic MCS set, then control with the width code and the segments.
QByteArray eht(int widthCode, int seg0, int seg1)
{
    return element(255, bytes({106, 0x01, 0, 0, 0, 0, widthCode, seg0, seg1}));
}

QByteArray bssLoad(int stations, int utilisation)
{
    return element(11, bytes({stations & 0xff, stations >> 8, utilisation, 0x00, 0x00}));
}

QString describe(const BssElements &e)
{
    return QStringLiteral("name:%1 width:%2 load:%3")
        .arg(e.namePresent ? QStringLiteral("'%1'").arg(QString::fromStdString(SsidText::printable(e.ssid)))
                           : QStringLiteral("-"),
             e.widthMHz ? QStringLiteral("%1@%2").arg(*e.widthMHz).arg(e.centreMHz.value_or(0)) : QStringLiteral("-"),
             e.load ? QStringLiteral("%1/%2").arg(e.load->stations).arg(e.load->utilisation) : QStringLiteral("-"));
}

} // namespace

void TestBssElements::frequencyOfChannel_data()
{
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("frequency");
    const int b24 = int(WifiChannel::Band::Ghz2_4);
    const int b5 = int(WifiChannel::Band::Ghz5);
    const int b6 = int(WifiChannel::Band::Ghz6);
    QTest::newRow("2.4 GHz, 1") << b24 << 1 << 2412;
    QTest::newRow("2.4 GHz, 14 off the grid") << b24 << 14 << 2484;
    QTest::newRow("2.4 GHz has no 15") << b24 << 15 << 0;
    QTest::newRow("5 GHz, centre of 36-48") << b5 << 42 << 5210;
    QTest::newRow("5 GHz has no 0") << b5 << 0 << 0;
    QTest::newRow("6 GHz, 1") << b6 << 1 << 5955;
    QTest::newRow("6 GHz, 2 off the grid") << b6 << 2 << 5935;
    QTest::newRow("6 GHz, 233") << b6 << 233 << 7115;
    QTest::newRow("6 GHz has no 240") << b6 << 240 << 0;
    QTest::newRow("no band") << int(WifiChannel::Band::None) << 3 << 0;
}

void TestBssElements::frequencyOfChannel()
{
    QFETCH(int, band);
    QFETCH(int, number);
    QFETCH(int, frequency);
    QCOMPARE(WifiChannel::frequencyMHz(WifiChannel::Band(band), number), frequency);
    if (frequency != 0)
        QCOMPARE(WifiChannel::number(frequency), number);
}

void TestBssElements::spansOverlap_data()
{
    // Each span as primary, width, centre.
    QTest::addColumn<QList<int>>("a");
    QTest::addColumn<QList<int>>("b");
    QTest::addColumn<bool>("overlap");
    QTest::newRow("2.4 GHz, same channel") << QList<int>{2437, 20, 2437} << QList<int>{2437, 20, 2437} << true;
    QTest::newRow("2.4 GHz, four apart") << QList<int>{2412, 20, 2412} << QList<int>{2432, 20, 2432} << true;
    QTest::newRow("2.4 GHz, 1 and 6 five apart") << QList<int>{2412, 20, 2412} << QList<int>{2437, 20, 2437} << false;
    QTest::newRow("2.4 GHz, 13 and 14") << QList<int>{2472, 20, 2472} << QList<int>{2484, 20, 2484} << true;
    QTest::newRow("2.4 GHz, 11 and 14") << QList<int>{2462, 20, 2462} << QList<int>{2484, 20, 2484} << false;
    QTest::newRow("2.4 GHz, 40 MHz on 1 reaches 6") << QList<int>{2412, 40, 2422} << QList<int>{2437, 20, 2437} << true;
    QTest::newRow("2.4 GHz, 40 MHz on 1 spares 11") << QList<int>{2412, 40, 2422} << QList<int>{2462, 20, 2462} << false;
    QTest::newRow("5 GHz, 36 and 40 side by side") << QList<int>{5180, 20, 5180} << QList<int>{5200, 20, 5200} << false;
    QTest::newRow("5 GHz, 80 MHz on 36 holds 44") << QList<int>{5180, 80, 5210} << QList<int>{5220, 20, 5220} << true;
    QTest::newRow("5 GHz, 80 MHz on 36 spares 52") << QList<int>{5180, 80, 5210} << QList<int>{5260, 20, 5260} << false;
    QTest::newRow("5 GHz, 160 MHz on 36 holds 64") << QList<int>{5180, 160, 5250} << QList<int>{5320, 20, 5320} << true;
    QTest::newRow("centre off the primary's grid: 20 MHz alone")
        << QList<int>{5180, 80, 5220} << QList<int>{5240, 20, 5240} << false;
    QTest::newRow("centre not holding the primary: 20 MHz alone")
        << QList<int>{5180, 80, 5290} << QList<int>{5260, 20, 5260} << false;
    QTest::newRow("unknown channel overlaps nothing") << QList<int>{0, 20, 0} << QList<int>{2437, 20, 2437} << false;
}

void TestBssElements::spansOverlap()
{
    QFETCH(QList<int>, a);
    QFETCH(QList<int>, b);
    QFETCH(bool, overlap);
    const ChannelSpan first = ChannelSpan::of(a[0], a[1], a[2]);
    const ChannelSpan second = ChannelSpan::of(b[0], b[1], b[2]);
    QCOMPARE(first.overlaps(second), overlap);
    QCOMPARE(second.overlaps(first), overlap);
}

void TestBssElements::printableName_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("plain") << QByteArray("home") << QByteArray("home");
    QTest::newRow("UTF-8 stays") << QByteArray("Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x93\xb6")
                                 << QByteArray("Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x93\xb6");
    QTest::newRow("line break and escape") << QByteArray("a\nb\x1b[2J") << QByteArray("a\\x0ab\\x1b[2J");
    QTest::newRow("NUL and DEL") << QByteArray("x\0y\x7f", 4) << QByteArray("x\\x00y\\x7f");
    QTest::newRow("C1 control as UTF-8") << QByteArray("a\xc2\x85" "b") << QByteArray("a\\xc2\\x85b");
    QTest::newRow("Latin-1 byte, invalid UTF-8") << QByteArray("Caf\xe9") << QByteArray("Caf\\xe9");
    QTest::newRow("sequence cut short") << QByteArray("ab\xe2\x82") << QByteArray("ab\\xe2\\x82");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QByteArray("\\xc0\\xaf");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QByteArray("\\xed\\xa0\\x80");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QByteArray("\\xf4\\x90\\x80\\x80");
    QTest::newRow("right-to-left override") << QByteArray("abc\xe2\x80\xaegpj.exe")
                                            << QByteArray("abc\\xe2\\x80\\xaegpj.exe");
    QTest::newRow("line separator") << QByteArray("a\xe2\x80\xa8" "b") << QByteArray("a\\xe2\\x80\\xa8b");
    QTest::newRow("zero-width space") << QByteArray("a\xe2\x80\x8b" "b") << QByteArray("a\\xe2\\x80\\x8bb");
    QTest::newRow("32 bytes kept whole") << QByteArray(32, 'n') << QByteArray(32, 'n');
    QTest::newRow("32 control bytes, four times as long") << QByteArray(32, '\x01')
                                                          << QByteArray("\\x01").repeated(32);
    QTest::newRow("backslash text stays text") << QByteArray("a\\x0ab") << QByteArray("a\\x0ab");
}

void TestBssElements::printableName()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, shown);
    const std::string text = SsidText::printable(raw.toStdString());
    QCOMPARE(QByteArray::fromStdString(text), shown);
    // Shown again, it stays as it is, which is how a peer's names are
    // checked.
    QVERIFY(SsidText::isPrintable(text));
    QCOMPARE(SsidText::isPrintable(raw.toStdString()), raw == shown);
}

void TestBssElements::elements_data()
{
    QTest::addColumn<QByteArray>("ies");
    QTest::addColumn<int>("primary");
    QTest::addColumn<QString>("expected");

    QTest::newRow("2.4 GHz, 20 MHz") << ssid("home") + ht(6, 0x00) << 2437 << "name:'home' width:20@2437 load:-";
    QTest::newRow("2.4 GHz, 40 MHz above 1") << ssid("up") + ht(1, 0x05) << 2412 << "name:'up' width:40@2422 load:-";
    QTest::newRow("2.4 GHz, 40 MHz below 11") << ssid("dn") + ht(11, 0x07) << 2462 << "name:'dn' width:40@2452 load:-";
    QTest::newRow("secondary named, station held to 20 MHz") << ht(6, 0x01) << 2437 << "name:- width:20@2437 load:-";
    QTest::newRow("5 GHz, VHT 80 MHz") << ht(36, 0x05) + vht(1, 42, 0) << 5180 << "name:- width:80@5210 load:-";
    QTest::newRow("5 GHz, VHT 160 MHz") << ht(36, 0x05) + vht(1, 42, 50) << 5180 << "name:- width:160@5250 load:-";
    QTest::newRow("5 GHz, VHT 160 MHz, older form") << vht(2, 50, 0) << 5180 << "name:- width:160@5250 load:-";
    QTest::newRow("5 GHz, VHT 80+80 MHz: primary segment") << vht(1, 42, 106) << 5180 << "name:- width:80@5210 load:-";
    QTest::newRow("5 GHz, VHT centre away from the primary: HT's 40")
        << ht(36, 0x05) + vht(1, 58, 0) << 5180 << "name:- width:40@5190 load:-";
    QTest::newRow("5 GHz, HE's VHT information without VHT")
        << ht(36, 0x05) + he(0x004000, bytes({1, 42, 0})) << 5180 << "name:- width:80@5210 load:-";
    QTest::newRow("2.4 GHz ignores VHT") << ht(6, 0x00) + vht(1, 42, 0) << 2437 << "name:- width:20@2437 load:-";
    QTest::newRow("6 GHz, HE 80 MHz") << he(0x020000, sixGhzInfo(1, 2, 7, 0)) << 5955 << "name:- width:80@5985 load:-";
    QTest::newRow("6 GHz, HE 160 MHz") << he(0x020000, sixGhzInfo(1, 3, 7, 15)) << 5955
                                       << "name:- width:160@6025 load:-";
    QTest::newRow("6 GHz, HE fields before the 6 GHz information")
        << he(0x02c000, bytes({0, 0, 0}) + bytes({3}) + sixGhzInfo(1, 2, 7, 0)) << 5955
        << "name:- width:80@5985 load:-";
    QTest::newRow("6 GHz, EHT 320 MHz") << he(0x020000, sixGhzInfo(1, 3, 7, 15)) + eht(4, 15, 31) << 5955
                                        << "name:- width:320@6105 load:-";
    QTest::newRow("6 GHz information flagged but cut short") << he(0x020000, bytes({1, 2})) << 5955
                                                             << "name:- width:- load:-";
    QTest::newRow("nothing about the width") << ssid("plain") << 5180 << "name:'plain' width:- load:-";

    QTest::newRow("hidden: empty name") << ssid("") << 2437 << "name:'' width:- load:-";
    QTest::newRow("hidden: zero bytes") << ssid(QByteArray(5, '\0')) << 2437
                                        << "name:'\\x00\\x00\\x00\\x00\\x00' width:- load:-";
    QTest::newRow("name of 32 bytes") << ssid(QByteArray(32, 'x')) << 2437
                                      << QStringLiteral("name:'%1' width:- load:-").arg(QString(32, QLatin1Char('x')));
    QTest::newRow("name of 33 bytes is no name") << ssid(QByteArray(33, 'x')) << 2437 << "name:- width:- load:-";
    QTest::newRow("hostile name kept raw, shown escaped") << ssid("a\r\nb\xff") << 2437
                                                          << "name:'a\\x0d\\x0ab\\xff' width:- load:-";
    QTest::newRow("first name counts") << ssid("one") + ssid("two") << 2437 << "name:'one' width:- load:-";

    QTest::newRow("BSS load") << ssid("busy") + bssLoad(258, 200) << 2437 << "name:'busy' width:- load:258/200";
    QTest::newRow("BSS load of 3 bytes is ignored") << ssid("busy") + element(11, bytes({1, 0, 200})) << 2437
                                                    << "name:'busy' width:- load:-";
    QTest::newRow("BSS load cut off by the end") << ssid("cut") + bssLoad(3, 50).left(5) << 2437
                                                 << "name:'cut' width:- load:-";
    QTest::newRow("element header alone at the end") << ssid("end") + bytes({11}) << 2437
                                                     << "name:'end' width:- load:-";
    QTest::newRow("name running past the end") << bytes({0, 10}) + QByteArray("short") << 2437
                                               << "name:- width:- load:-";
    QTest::newRow("nothing") << QByteArray() << 2437 << "name:- width:- load:-";
}

void TestBssElements::elements()
{
    QFETCH(QByteArray, ies);
    QFETCH(int, primary);
    QFETCH(QString, expected);
    // A copy of exactly the elements' size, so that the sanitizers see any
    // read past it.
    std::vector<unsigned char> exact(ies.begin(), ies.end());
    const BssElements elements = BssElements::read(exact.data(), exact.size(), primary);
    QCOMPARE(describe(elements), expected);
}

QTEST_GUILESS_MAIN(TestBssElements)
#include "tst_bsselements.moc"
