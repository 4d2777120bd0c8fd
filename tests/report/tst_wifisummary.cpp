#include "report/WifiSummary.h"

#include <QJsonArray>
#include <QTest>

// How a report tells this machine's Wi-Fi link: the facts at the start, the
// traffic's retries, and roaming, a fallen signal or a lost connection.
class TestWifiSummary : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void json();
};

namespace {

WifiFacts connectedFacts()
{
    WifiFacts f;
    f.radio = true;
    f.connected = true;
    f.interface = "wlp2s0";
    f.interfaceIndex = 3;
    f.ssid = "office";
    f.bssid = "02:ab:cd:00:10:ff";
    f.frequencyMHz = 5180;
    f.channelWidthMHz = 80;
    f.signalDbm = -52;
    f.signalAverageDbm = -54;
    f.transmit = WifiRate{1201.0, "HE", 11, 2};
    f.receive = WifiRate{866.7, "VHT", 9, 1};
    f.connectedSeconds = 3600;
    f.transmitRetries = 100;
    f.transmitFailed = 4;
    return f;
}

WifiFacts withRetries(WifiFacts f, std::uint32_t retries, std::uint32_t failed)
{
    f.transmitRetries = retries;
    f.transmitFailed = failed;
    return f;
}

const QStringList steadyLines{
    QStringLiteral("Wi-Fi link: wlp2s0 to access point 02:ab:cd:00:10:ff, 5 GHz channel 36 (5180 MHz, 80 MHz wide)"),
    QStringLiteral("  signal -52 dBm (average -54 dBm)"),
    QStringLiteral("  transmit 1201.0 Mbit/s (HE MCS 11, 2 streams), receive 866.7 Mbit/s (VHT MCS 9, 1 stream)"),
};

} // namespace

Q_DECLARE_METATYPE(WifiFacts)

void TestWifiSummary::lines_data()
{
    QTest::addColumn<WifiFacts>("atStart");
    QTest::addColumn<WifiFacts>("atEnd");
    QTest::addColumn<QStringList>("expected");

    WifiFacts radioOnly;
    radioOnly.radio = true;
    QTest::newRow("no radio") << WifiFacts() << WifiFacts()
                              << QStringList{QStringLiteral("Wi-Fi link: none, this machine has no Wi-Fi radio")};
    QTest::newRow("wired, with a radio") << radioOnly << radioOnly
        << QStringList{QStringLiteral("Wi-Fi link: none, this machine is not connected over Wi-Fi")};

    const WifiFacts start = connectedFacts();
    QTest::newRow("steady") << start << withRetries(start, 160, 5)
                            << steadyLines + QStringList{QStringLiteral("  during the check: 60 transmit retries, 1 failed")};

    WifiFacts weaker = withRetries(start, 100, 4);
    weaker.signalDbm = -62;
    QTest::newRow("signal fell by 10 dB") << start << weaker
        << steadyLines + QStringList{QStringLiteral("  during the check: 0 transmit retries, 0 failed"),
                                     QStringLiteral("  the signal fell during the check: -52 dBm, then -62 dBm")};
    weaker.signalDbm = -61;
    QTest::newRow("signal fell by 9 dB: not worth a line") << start << weaker
        << steadyLines + QStringList{QStringLiteral("  during the check: 0 transmit retries, 0 failed")};

    WifiFacts roamed = withRetries(start, 3, 0); // a new association starts its counters again
    roamed.bssid = "02:ab:cd:00:20:01";
    roamed.signalDbm = -80;
    QTest::newRow("roamed") << start << roamed
        << steadyLines + QStringList{QStringLiteral("  roamed during the check: access point 02:ab:cd:00:10:ff, then 02:ab:cd:00:20:01")};

    QTest::newRow("connection lost") << start << radioOnly
        << steadyLines + QStringList{QStringLiteral("  the Wi-Fi connection was lost during the check")};

    WifiFacts sparse;
    sparse.radio = true;
    sparse.connected = true;
    sparse.interface = "wlan0";
    sparse.frequencyMHz = 2437;
    QTest::newRow("what the driver does not tell is left out") << sparse << sparse
        << QStringList{QStringLiteral("Wi-Fi link: wlan0 to access point (unknown), 2.4 GHz channel 6 (2437 MHz)")};
}

void TestWifiSummary::lines()
{
    QFETCH(WifiFacts, atStart);
    QFETCH(WifiFacts, atEnd);
    QFETCH(QStringList, expected);
    QCOMPARE(WifiSummary::lines(atStart, atEnd), expected);
}

void TestWifiSummary::json()
{
    const WifiFacts start = connectedFacts();
    WifiFacts end = withRetries(start, 160, 5);
    end.signalDbm = -70;
    const QJsonObject wifi = WifiSummary::json(start, end);
    const QJsonObject expected{
        {"radio", true},
        {"connected", true},
        {"interface", "wlp2s0"},
        {"ssid", "office"},
        {"bssid", "02:ab:cd:00:10:ff"},
        {"frequencyMHz", 5180},
        {"band", "5 GHz"},
        {"channel", 36},
        {"channelWidthMHz", 80},
        {"signalDbm", -52},
        {"signalAverageDbm", -54},
        {"transmit", QJsonObject{{"mbitPerSecond", 1201.0}, {"standard", "HE"}, {"mcs", 11}, {"streams", 2}}},
        {"receive", QJsonObject{{"mbitPerSecond", 866.7}, {"standard", "VHT"}, {"mcs", 9}, {"streams", 1}}},
        {"connectedSeconds", 3600},
        {"transmitRetriesDuringCheck", 60},
        {"transmitFailedDuringCheck", 1},
        {"atEnd", QJsonObject{{"connected", true}, {"bssid", "02:ab:cd:00:10:ff"}, {"signalDbm", -70}}},
        {"roamed", false},
    };
    QCOMPARE(wifi, expected);
    QCOMPARE(WifiSummary::json(WifiFacts(), WifiFacts()), (QJsonObject{{"radio", false}, {"connected", false}}));
}


QTEST_GUILESS_MAIN(TestWifiSummary)
#include "tst_wifisummary.moc"
