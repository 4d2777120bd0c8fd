#include "bandwidth/SendUdpThread.h"
#include "bandwidth/UdpUploadClient.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "wire/ServiceProtocol.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

// The upload against a peer that does not play fair. Its figure rests on
// the peer's reports of what arrived: a peer that claims more than was
// sent, or reports as fast as TCP carries them, gets no more than this
// machine sent, each second and in all, and the checker keeps no more
// ticks than the measurement has quarter seconds. A peer that stops
// answering once data arrived is told apart from data that never did.
class TestUdpUploadPeer : public QObject
{
    Q_OBJECT

private slots:
    void figureBoundedBySent_data();
    void figureBoundedBySent();
    void peerStops_data();
    void peerStops();
};

namespace {
const int clientHost = 0;
const int peerHost = 1;
const quint16 servicePort = 8557;
const int lengthSeconds = 6;

enum class Reports { Honest, MaxEachSecond, Flood, None };

// An upload peer that receives the data and reports as told: what arrived
// each second, INT32_MAX each second, or a datagram's worth as fast as the
// connection takes them.
class ReportingPeer : public QObject
{
public:
    Reports reports = Reports::Honest;
    // From this long after the request on, it neither reports nor reads
    // (as if stopped or gone), or closes its connection.
    int silentAfterMs = -1;
    int closeAfterMs = -1;
    qint64 arrived = 0;
    qint64 reportsWritten = 0;
    qint64 claimed = 0;
    QList<qint32> claims;

    bool listen()
    {
        connect(&server, &QTcpServer::newConnection, this, &ReportingPeer::accept);
        connect(&udp, &QUdpSocket::readyRead, this, [this] {
            while (udp.hasPendingDatagrams()) {
                const qint64 size = udp.readDatagram(buffer, sizeof buffer);
                arrived += qMax<qint64>(0, size);
                unreported += qMax<qint64>(0, size);
            }
        });
        connect(&everySecond, &QTimer::timeout, this, &ReportingPeer::reportSecond);
        return server.listen(QHostAddress::AnyIPv4, servicePort) && udp.bind(QHostAddress::AnyIPv4, 0);
    }

private:
    void accept()
    {
        connection = server.nextPendingConnection();
        connection->write(ServiceProtocol::greeting);
        connect(connection, &QTcpSocket::readyRead, this, [this] {
            pending += connection->readAll();
            ServiceProtocol::Request request;
            while (ServiceProtocol::takeMessage(&pending, &request)) {
                if (request.word == ServiceProtocol::startUdpUploadTest) {
                    connection->write(ServiceProtocol::encode(ServiceProtocol::udpUploadPort, udp.localPort()));
                    everySecond.start(1000);
                    if (silentAfterMs >= 0)
                        QTimer::singleShot(silentAfterMs, this, [this] {
                            everySecond.stop();
                            udp.close();
                        });
                    if (closeAfterMs >= 0)
                        QTimer::singleShot(closeAfterMs, this, [this] {
                            everySecond.stop();
                            connection->close();
                        });
                    flood();
                }
            }
        });
        connect(connection, &QTcpSocket::bytesWritten, this, &ReportingPeer::flood);
    }

    void reportSecond()
    {
        if (reports == Reports::Flood || reports == Reports::None)
            return;
        const qint32 claim = reports == Reports::Honest ? qint32(unreported) : std::numeric_limits<qint32>::max();
        unreported = 0;
        write(claim);
    }

    // Keeps the connection's queue full of reports while it is open.
    void flood()
    {
        if (reports != Reports::Flood || !everySecond.isActive())
            return;
        while (connection->state() == QAbstractSocket::ConnectedState && connection->bytesToWrite() < 65536)
            write(SendUdpThread::maxDatagramSize);
    }

    void write(qint32 claim)
    {
        connection->write(ServiceProtocol::encode(ServiceProtocol::currentUdpBandwidth, claim));
        ++reportsWritten;
        claimed += claim;
        if (claims.size() < 1000)
            claims << claim;
    }

    QTcpServer server;
    QUdpSocket udp;
    QTcpSocket *connection = nullptr;
    QByteArray pending;
    QTimer everySecond;
    qint64 unreported = 0;
    char buffer[65536];
};
}

void TestUdpUploadPeer::figureBoundedBySent_data()
{
    QTest::addColumn<Reports>("reports");
    QTest::newRow("honest") << Reports::Honest;
    QTest::newRow("INT32_MAX each second") << Reports::MaxEachSecond;
    QTest::newRow("reports as fast as TCP carries them") << Reports::Flood;
}

void TestUdpUploadPeer::figureBoundedBySent()
{
    QFETCH(Reports, reports);
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    LogCapture capture(LogSystem::MajorMsg);
    ReportingPeer peer;
    peer.reports = reports;
    {
        NetLab::Scope in(lab, peerHost);
        QVERIFY(peer.listen());
    }

    NetLab::Scope in(lab, clientHost);
    UdpUploadClient upload;
    upload.setLengthSeconds(lengthSeconds);
    QSignalSpy result(&upload, &UdpUploadClient::testResult);
    QSignalSpy failed(&upload, &UdpUploadClient::testFailed);
    upload.startTest(QHostAddress(lab.address(peerHost)), servicePort);
    QTRY_COMPARE_WITH_TIMEOUT(result.size() + failed.size(), 1, (lengthSeconds + 10) * 1000);

    const BandwidthFigures &f = upload.figures();
    const qint64 sentBytes = f.datagramsExpected * SendUdpThread::maxDatagramSize;
    const double figure = result.isEmpty() ? 0 : result.first().first().toDouble();
    qInfo("%lld reports written, %d ticks kept; figure %.1f Mbit/s; counted %lld bytes of %lld claimed, %lld sent by the "
          "reports' time, %lld arrived; %lld impossible reports",
          peer.reportsWritten, int(f.ticks.size()), figure / 1e6, f.totalBytes, peer.claimed, sentBytes, peer.arrived,
          f.impossibleReports);

    QVERIFY2(f.totalBytes <= sentBytes, qPrintable(QString::number(f.totalBytes)));
    // Each second's sample: no more than that second sent.
    double fastestSent = 0;
    for (const BandwidthFigures::Tick &t : f.ticks) {
        const double sentPerSecond = double(t.sent) * SendUdpThread::maxDatagramSize * 8 * 1000 / double(t.ms);
        fastestSent = qMax(fastestSent, sentPerSecond);
        QVERIFY2(t.bitsPerSecond() <= sentPerSecond, qPrintable(QStringLiteral("%1 > %2").arg(t.bitsPerSecond()).arg(sentPerSecond)));
    }
    QVERIFY2(f.ticks.size() <= lengthSeconds * 4 + 2, qPrintable(QString::number(f.ticks.size())));
    if (reports == Reports::Flood)
        QVERIFY2(f.ticks.size() >= lengthSeconds / 3, qPrintable(QString::number(f.ticks.size())));
    QVERIFY2(figure <= fastestSent, qPrintable(QStringLiteral("%1 > %2").arg(figure).arg(fastestSent)));

    const bool lies = reports != Reports::Honest;
    QCOMPARE(f.impossibleReports > 0, lies);
    QCOMPARE(!capture.lines(QStringLiteral("UdpUploadClient"), QStringLiteral("The peer reported")).isEmpty(), lies);
    if (!lies) {
        // An honest peer's figure stands: it counts what arrived.
        QCOMPARE(result.size(), 1);
        // The reports that came before the end, one a tick.
        qint64 taken = 0;
        for (qint32 claim : peer.claims.mid(0, f.ticks.size()))
            taken += claim;
        QVERIFY2(f.totalBytes >= taken * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(f.totalBytes).arg(taken)));
    }
}

void TestUdpUploadPeer::peerStops_data()
{
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<int>("silentAfterMs");
    QTest::addColumn<int>("closeAfterMs");
    QTest::addColumn<BandwidthFigures::EarlyEnd>("earlyEnd");
    QTest::newRow("stops reporting after 3 s") << Reports::Honest << 3000 << -1 << BandwidthFigures::EarlyEnd::PeerStopped;
    QTest::newRow("closes its connection after 3 s") << Reports::Honest << -1 << 3000 << BandwidthFigures::EarlyEnd::PeerStopped;
    QTest::newRow("never reports") << Reports::None << -1 << -1 << BandwidthFigures::EarlyEnd::NoData;
}

void TestUdpUploadPeer::peerStops()
{
    QFETCH(Reports, reports);
    QFETCH(int, silentAfterMs);
    QFETCH(int, closeAfterMs);
    QFETCH(BandwidthFigures::EarlyEnd, earlyEnd);
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    ReportingPeer peer;
    peer.reports = reports;
    peer.silentAfterMs = silentAfterMs;
    peer.closeAfterMs = closeAfterMs;
    {
        NetLab::Scope in(lab, peerHost);
        QVERIFY(peer.listen());
    }

    NetLab::Scope in(lab, clientHost);
    UdpUploadClient upload;
    upload.setLengthSeconds(20);
    QSignalSpy result(&upload, &UdpUploadClient::testResult);
    QSignalSpy failed(&upload, &UdpUploadClient::testFailed);
    upload.startTest(QHostAddress(lab.address(peerHost)), servicePort);
    QTRY_COMPARE_WITH_TIMEOUT(result.size() + failed.size(), 1, 15000);
    qInfo("%lld bytes reached the peer; ended %d", peer.arrived, int(upload.figures().earlyEnd));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(upload.figures().earlyEnd, earlyEnd);
}

QTEST_GUILESS_MAIN(TestUdpUploadPeer)
#include "tst_udpupload_peer.moc"
