#include "SsdpTestKit.h"

#include "harness/LogCapture.h"
#include "upnp/MSearchSender.h"
#include "upnp/SsdpListenerThread.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace SsdpTestKit;

// Two instances checking each other, as the program does: the whole
// exchange on the wire, and a host on two links.
class TestUpnpExchange : public QObject
{
    Q_OBJECT

private slots:
    void exchangeIsWellFormedSsdp_data();
    void exchangeIsWellFormedSsdp();
    void hostOnTwoLinksUsesBoth();
};

namespace {
// Decodes the SSDP traffic on one bridge of the lab live, one row of fields
// per frame.
class Capture : public QObject
{
public:
    static constexpr int protocols = 0, source = 1, sourcePort = 2, destination = 3, destinationPort = 4,
                     payload = 5, method = 6, status = 7, malformed = 8, severity = 9;

    explicit Capture(const QString &bridge)
    {
        process.setProgram(QStringLiteral("tshark"));
        process.setArguments({QStringLiteral("-i"), bridge, QStringLiteral("-f"), QStringLiteral("udp port 1900"),
                              QStringLiteral("-l"), QStringLiteral("-T"), QStringLiteral("fields"),
                              QStringLiteral("-E"), QStringLiteral("separator=|"),
                              QStringLiteral("-e"), QStringLiteral("frame.protocols"),
                              QStringLiteral("-e"), QStringLiteral("ip.src"), QStringLiteral("-e"), QStringLiteral("udp.srcport"),
                              QStringLiteral("-e"), QStringLiteral("ip.dst"), QStringLiteral("-e"), QStringLiteral("udp.dstport"),
                              QStringLiteral("-e"), QStringLiteral("udp.payload"),
                              QStringLiteral("-e"), QStringLiteral("http.request.method"),
                              QStringLiteral("-e"), QStringLiteral("http.response.code"),
                              QStringLiteral("-e"), QStringLiteral("_ws.malformed"),
                              QStringLiteral("-e"), QStringLiteral("_ws.expert.severity")});
        connect(&process, &QProcess::readyReadStandardOutput, this, [this] {
            pending += process.readAllStandardOutput();
            int end;
            while ((end = pending.indexOf('\n')) >= 0) {
                rows.append(pending.left(end).split('|'));
                pending.remove(0, end + 1);
            }
        });
    }

    ~Capture() override
    {
        // tshark stops its capture child on the way out.
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    bool start()
    {
        process.start();
        return process.waitForStarted();
    }

    bool sawPayload(const QByteArray &bytes) const
    {
        for (const QByteArrayList &row : rows) {
            if (row.value(payload) == bytes.toHex())
                return true;
        }
        return false;
    }

    QByteArray errors() { return process.readAllStandardError(); }

    QList<QByteArrayList> rows;

private:
    QProcess process;
    QByteArray pending;
};
}

void TestUpnpExchange::exchangeIsWellFormedSsdp_data()
{
    QTest::addColumn<bool>("testerStandard");
    QTest::addColumn<bool>("peerStandard");
    QTest::newRow("older instances") << false << false;
    QTest::newRow("older tester, standard peer") << false << true;
    QTest::newRow("standard tester, older peer") << true << false;
}

// Host 0 tests host 1, each an older instance (only the lines instances
// match each other by) or a standard one (more headers after them): the
// check passes either way. A capture on their link decodes the M-SEARCH,
// the 200 OK and the NOTIFY as SSDP, with exactly the peer's bytes and
// nothing malformed.
void TestUpnpExchange::exchangeIsWellFormedSsdp()
{
    QFETCH(bool, testerStandard);
    QFETCH(bool, peerStandard);
    SsdpDevice testerDevice;
    if (testerStandard) {
        testerDevice = standardDevice();
        testerDevice.uuid = "uuid:00000000-0000-5000-8000-000000000001";
    }
    const QByteArray okResponse = peerStandard ? standardOkResponse : SsdpTestKit::okResponse;
    const QByteArray notify = peerStandard ? standardNotify : SsdpTestKit::notify;
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    Capture capture(lab.bridgeName(0));
    QVERIFY(capture.start());
    // Capturing has begun once a probe on the link shows up.
    const QByteArray probe = "capture probe";
    DatagramRecorder prober;
    QVERIFY(prober.listenOn(lab, 0, 21900));
    QTRY_VERIFY2_WITH_TIMEOUT((prober.send(probe, group, ssdpPort), capture.sawPayload(probe)),
                              capture.errors().constData(), 20000);

    UpnpInstance tester(lab, 0, testerDevice);
    UpnpInstance peer(lab, 1, peerStandard ? standardDevice() : SsdpDevice());
    tester.search->startTestSearch(QHostAddress(lab.address(1)));
    tester.listener->startWaitNotify(30, QHostAddress(lab.address(1)));
    QTRY_COMPARE_WITH_TIMEOUT(tester.searchResults.results, QList<bool>{true}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(tester.notifyResults.results, QList<bool>{true}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(capture.sawPayload(mSearch) && capture.sawPayload(okResponse) && capture.sawPayload(notify),
                             5000);

    for (const QByteArrayList &row : std::as_const(capture.rows)) {
        if (row.value(Capture::payload) == probe.toHex())
            continue;
        QVERIFY2(row.value(Capture::protocols).endsWith(":udp:ssdp"), row.join('|').constData());
        QVERIFY2(row.value(Capture::malformed).isEmpty(), row.join('|').constData());
        // Expert notes at chat level (the request and status lines) only;
        // nothing at warning level (0x00600000) or above.
        for (const QByteArray &level : row.value(Capture::severity).split(','))
            QVERIFY2(level.toInt() < 0x00600000, row.join('|').constData());
        const QByteArray payload = QByteArray::fromHex(row.value(Capture::payload));
        const QByteArrayList where = row.mid(Capture::source, 4);
        if (payload == mSearch) {
            QCOMPARE(where, (QByteArrayList{"192.0.2.1", "21000", "239.255.255.250", "1900"}));
            QCOMPARE(row.value(Capture::method), QByteArray("M-SEARCH"));
        } else if (payload == okResponse) {
            QCOMPARE(where, (QByteArrayList{"192.0.2.2", "1900", "192.0.2.1", "21000"}));
            QCOMPARE(row.value(Capture::status), QByteArray("200"));
        } else {
            QCOMPARE(payload, notify);
            QCOMPARE(where, (QByteArrayList{"192.0.2.2", "22000", "239.255.255.250", "1900"}));
            QCOMPARE(row.value(Capture::method), QByteArray("NOTIFY"));
        }
    }
}

// Host 0 has one address on each of two links. Its requests and its NOTIFY
// messages leave on both, each by its own address's link, and it answers
// the peer's requests on both.
void TestUpnpExchange::hostOnTwoLinksUsesBoth()
{
    NetLab lab(2, 2);
    NETLAB_VERIFY(lab);
    LogCapture capture;
    UpnpInstance twoLinks(lab, 0);
    UpnpInstance peer(lab, 1);
    DatagramRecorder observer;
    QList<int> peerInterfaces;
    {
        NetLab::Scope inside(lab, 1);
        QVERIFY(observer.listenOnGroup({QHostAddress(lab.address(1, 0)), QHostAddress(lab.address(1, 1))}));
        peerInterfaces = {interfaceIndexOf(NetLab::interfaceName(0)), interfaceIndexOf(NetLab::interfaceName(1))};
    }
    QVERIFY(peerInterfaces.at(0) > 0 && peerInterfaces.at(1) > 0);

    QSignalSpy twoLinksFound(twoLinks.search, &MSearchSender::serverDetetect);
    QSignalSpy peerFound(peer.search, &MSearchSender::serverDetetect);
    twoLinks.search->startSearch(2);
    peer.search->startSearch(2);
    QTRY_COMPARE_WITH_TIMEOUT(twoLinksFound.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(peerFound.size(), 1, 5000);
    QTest::qWait(1500);

    const auto asSet = [](const QList<QHostAddress> &addresses) {
        QStringList texts;
        for (const QHostAddress &address : addresses)
            texts.append(address.toString());
        texts.sort();
        return texts;
    };
    QCOMPARE(asSet(twoLinksFound.first().first().value<QList<QHostAddress>>()),
             (QStringList{lab.address(1, 0), lab.address(1, 1)}));
    QCOMPARE(asSet(peerFound.first().first().value<QList<QHostAddress>>()),
             (QStringList{lab.address(0, 0), lab.address(0, 1)}));

    for (int link = 0; link < 2; ++link) {
        const QHostAddress source(lab.address(0, link));
        const QList<Received> requests = observer.received("M-SEARCH", source);
        const QList<Received> notifies = observer.received("NOTIFY", source);
        QVERIFY(!requests.isEmpty());
        QVERIFY(!notifies.isEmpty());
        for (const Received &datagram : requests + notifies)
            QCOMPARE(datagram.interfaceIndex, peerInterfaces.at(link));
        QVERIFY(capture.contains(listenerModule, 4,
                                 QStringLiteral("response M-Search success:") + lab.address(1, link)));
    }
}

QTEST_GUILESS_MAIN(TestUpnpExchange)
#include "tst_upnpexchange.moc"
