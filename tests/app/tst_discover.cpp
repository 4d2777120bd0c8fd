#include "gui/DorselDiagnosisTool.h"
#include "check/PeerAddress.h"
#include "harness/NetLab.h"
#include "harness/ProgramInHost.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTcpSocket>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

// Instances found without typing an address (--discover), and what a
// standard UPnP control point sees of a --serve: its answers, its
// announcements and its device description over HTTP.
class TestDiscover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoServesFoundFromAThird_data();
    void twoServesFoundFromAThird();
    void noneFound();
    void descriptionOverHttp_data();
    void descriptionOverHttp();
    void descriptionConnectionsBounded();
    void gssdpDiscoverFindsTheDeviceType();
    void windowOffersPeersFound();

private:
    QTemporaryDir home;
};

namespace {
const QString program = QStringLiteral(DORSEL_PROGRAM);
const QString deviceType = QStringLiteral("urn:dorsel-diagnosis-invalid:device:DorselReachability:1");

std::unique_ptr<ProgramInHost> serveIn(NetLab &lab, int host)
{
    auto serve = std::make_unique<ProgramInHost>(lab, host, 0, program, QStringList{QStringLiteral("--serve")});
    if (!serve->started() || !serve->serving())
        return nullptr;
    return serve;
}

// One HTTP exchange with host 1's description port from host 0; the whole
// answer, read until the server closes.
QByteArray httpExchange(NetLab &lab, const QByteArray &request)
{
    QTcpSocket socket;
    {
        NetLab::Scope inside(lab, 0);
        socket.connectToHost(lab.address(1), 8559);
    }
    if (!socket.waitForConnected(3000))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    return answer + socket.readAll();
}
}

void TestDiscover::initTestCase()
{
    // The window's reports and logs go to this test's own folders.
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
}

void TestDiscover::twoServesFoundFromAThird_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("lines") << false;
    QTest::newRow("JSON") << true;
}

// Hosts 1 and 2 serve; host 0 finds both, with their host names, within 5 s.
void TestDiscover::twoServesFoundFromAThird()
{
    QFETCH(bool, json);
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    const auto first = serveIn(lab, 1);
    const auto second = serveIn(lab, 2);
    QVERIFY(first && second);

    QElapsedTimer clock;
    clock.start();
    QStringList options{QStringLiteral("--discover")};
    if (json)
        options.append(QStringLiteral("--json"));
    ProgramInHost discover(lab, 0, 0, program, options);
    QCOMPARE(discover.waitForExit(10000), 0);
    const qint64 tookMs = clock.elapsed();
    const QByteArray output = discover.process.readAllStandardOutput();
    qInfo().noquote() << "--discover" << options.mid(1).join(QLatin1Char(' ')) << "took" << tookMs << "ms:\n"
                      << QString::fromUtf8(output);
    QVERIFY2(tookMs < 5000, QByteArray::number(tookMs).constData());

    // The lab's hosts share the test's host name.
    const QString host = QSysInfo::machineHostName();
    QStringList found;
    if (json) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(output, &error);
        QVERIFY2(document.isArray(), qPrintable(error.errorString()));
        for (const QJsonValue &instance : document.array())
            found.append(instance[QLatin1String("address")].toString() + ' ' + instance[QLatin1String("hostName")].toString());
    } else {
        found = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    found.sort();
    QCOMPARE(found, (QStringList{QStringLiteral("192.0.2.2 ") + host, QStringLiteral("192.0.2.3 ") + host}));
}

void TestDiscover::noneFound()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    ProgramInHost discover(lab, 0, 0, program, {QStringLiteral("--discover")});
    QCOMPARE(discover.waitForExit(10000), 1);
    QCOMPARE(discover.process.readAllStandardOutput(), QByteArray());
}

void TestDiscover::descriptionOverHttp_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::newRow("the description") << QByteArray("GET /description.xml HTTP/1.1\r\nHost: 192.0.2.2\r\n\r\n")
                                     << QByteArray("HTTP/1.1 200 OK");
    QTest::newRow("another path") << QByteArray("GET / HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("another method") << QByteArray("DELETE /description.xml HTTP/1.1\r\n\r\n")
                                    << QByteArray("HTTP/1.1 405 Method Not Allowed");
    QTest::newRow("head too long") << "GET /description.xml HTTP/1.1\r\nX: " + QByteArray(5000, 'a') + "\r\n\r\n"
                                   << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
}

// The document a control point fetches from a --serve's LOCATION, and
// nothing else.
void TestDiscover::descriptionOverHttp()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    const auto serve = serveIn(lab, 1);
    QVERIFY(serve);

    const QByteArray answer = httpExchange(lab, request);
    QVERIFY2(answer.startsWith(statusLine + "\r\n"), answer.left(200).constData());
    if (!statusLine.endsWith("200 OK"))
        return;
    QXmlStreamReader xml(answer.mid(answer.indexOf("\r\n\r\n") + 4));
    QString foundType;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("deviceType"))
            foundType = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(foundType, deviceType);
}

// A request that never ends is cut off, and one host cannot hold more than a
// few connections.
void TestDiscover::descriptionConnectionsBounded()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    const auto serve = serveIn(lab, 1);
    QVERIFY(serve);

    QList<QTcpSocket *> held;
    {
        NetLab::Scope inside(lab, 0);
        for (int i = 0; i < 6; ++i) {
            auto *socket = new QTcpSocket(this);
            socket->connectToHost(lab.address(1), 8559);
            held.append(socket);
        }
    }
    for (QTcpSocket *socket : held) {
        QVERIFY(socket->waitForConnected(3000));
        socket->write("GET /description.xml HTTP/1.1\r\n");
    }
    // Beyond four, the server closes them at once.
    QTRY_COMPARE_WITH_TIMEOUT(std::count_if(held.begin(), held.end(), [](QTcpSocket *socket) {
                                  return socket->state() == QAbstractSocket::UnconnectedState;
                              }), qsizetype(2), 3000);
    // The rest, never finishing their request, within the read time.
    QTRY_COMPARE_WITH_TIMEOUT(std::count_if(held.begin(), held.end(), [](QTcpSocket *socket) {
                                  return socket->state() == QAbstractSocket::UnconnectedState;
                              }), qsizetype(6), 8000);
    qDeleteAll(held);
}

// GUPnP's discovery tool in host 0 sees the --serve of host 1, asked for our
// device type and for every device.
void TestDiscover::gssdpDiscoverFindsTheDeviceType()
{
    NetLab lab(2);
    NETLAB_VERIFY(lab);
    const auto serve = serveIn(lab, 1);
    QVERIFY(serve);

    for (const QString &target : {deviceType, QStringLiteral("ssdp:all")}) {
        QByteArray output;
        const int status = lab.run(0, QStringLiteral("timeout 10 gssdp-discover -i %1 -n 4 -t %2 2>&1")
                                          .arg(NetLab::interfaceName(0), target), &output, 20000);
        qInfo().noquote() << "gssdp-discover -t" << target << "exit" << status << ":\n" << QString::fromUtf8(output);
        QVERIFY2(output.contains("Location: http://192.0.2.2:8559/description.xml"), output.constData());
        QVERIFY2(output.contains(deviceType.toLatin1()), output.constData());
    }
}

namespace {
QStringList entries(const QComboBox *choice)
{
    QStringList texts;
    for (int i = 0; i < choice->count(); ++i)
        texts.append(choice->itemText(i));
    return texts;
}
}

// The window in host 0 offers the two serving hosts beside the address
// field, by address and host name; choosing one fills in its address, and
// searching again finds them again.
void TestDiscover::windowOffersPeersFound()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    const auto first = serveIn(lab, 1);
    const auto second = serveIn(lab, 2);
    QVERIFY(first && second);
    NetLab::Scope inside(lab, 0);

    DorselDiagnosisTool window;
    window.resize(640, 520);
    window.show();
    auto *choice = window.findChild<QComboBox *>(QStringLiteral("cbPeersFound"));
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("txRemoteIp"));
    QVERIFY(choice && field);
    const QString host = QSysInfo::machineHostName();
    const QStringList bothFound{QStringLiteral("Peers found: 2"), QStringLiteral("192.0.2.2 (%1)").arg(host),
                                QStringLiteral("192.0.2.3 (%1)").arg(host), QString(), QStringLiteral("Search again")};
    const auto sorted = [](QStringList texts) {
        std::sort(texts.begin() + 1, texts.begin() + 3);
        return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sorted(entries(choice)), bothFound, 10000);

    choice->showPopup();
    QTest::qWait(300);
    const QDir shots(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    shots.mkpath(QStringLiteral("."));
    const QString shot = shots.filePath(QStringLiteral("peers-found.png"));
    const QRect frame = window.frameGeometry();
    QVERIFY(window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(shot));
    qInfo().noquote() << "screenshot:" << shot;
    choice->hidePopup();

    const int third = choice->findData(QStringLiteral("192.0.2.3"));
    QVERIFY(third > 0);
    emit choice->activated(third);
    QCOMPARE(PeerAddress::parse(field->text()), QHostAddress(QStringLiteral("192.0.2.3")));
    QCOMPARE(choice->currentIndex(), 0);

    emit choice->activated(choice->count() - 1);
    QCOMPARE(choice->itemText(0), QStringLiteral("No peer found yet"));
    QTRY_COMPARE_WITH_TIMEOUT(sorted(entries(choice)), bothFound, 10000);
}

QTEST_MAIN(TestDiscover)
#include "tst_discover.moc"
