#include "upnp/DescriptionServer.h"
#include "upnp/DeviceDescription.h"
#include "upnp/SsdpDevice.h"
#include "upnp/SsdpListenerThread.h"
#include "upnp/SsdpProtocol.h"

#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

// What a standard UPnP control point reads of an instance: the headers after
// the lines instances match each other by, the search targets answered, the
// device description and its HTTP answers. All pure.
class TestSsdpDevice : public QObject
{
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void matchingTargets_data();
    void matchingTargets();
    void standardSearchTarget_data();
    void standardSearchTarget();
    void headerValue_data();
    void headerValue();
    void uuidIsStableNameBased();
    void server();
    void location_data();
    void location();
    void addressFacing_data();
    void addressFacing();
    void description_data();
    void description();
    void hostNameRead_data();
    void hostNameRead();
    void httpAnswer_data();
    void httpAnswer();
};

namespace {
const QByteArray type = "urn:dorsel-diagnosis-invalid:device:DorselReachability:1";
const QByteArray uuid = "uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5";

SsdpDevice standardDevice(const QString &hostName = QStringLiteral("bench-pc"))
{
    SsdpDevice device;
    device.uuid = uuid;
    device.server = "Linux/6.1.0 UPnP/1.1 DorselDiagnosisTool/2.3.0";
    device.version = "2.3.0";
    device.hostName = hostName;
    device.descriptionPort = 8559;
    device.bootId = 7;
    device.configId = 1;
    return device;
}
}

void TestSsdpDevice::messages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("expected");
    const SsdpDevice device = standardDevice();
    const QByteArray location = "http://192.0.2.2:8559/description.xml";
    QTest::newRow("older 200 OK") << SsdpProtocol::okResponse(SsdpDevice(), "http://localhost", type)
        << QByteArray("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=30\r\nLOCATION:http://localhost\r\n"
                      "ST: urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n\r\n");
    QTest::newRow("older NOTIFY") << SsdpProtocol::notifyMessage(SsdpDevice(), "http://localhost")
        << QByteArray("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=30\r\n"
                      "LOCATION: http://localhost\r\nNT: urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
                      "NTS: ssdp:alive\r\n\r\n");
    QTest::newRow("200 OK for the device type") << SsdpProtocol::okResponse(device, location, type)
        << QByteArray("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=30\r\n"
                      "LOCATION:http://192.0.2.2:8559/description.xml\r\n"
                      "ST: urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
                      "EXT:\r\n"
                      "SERVER: Linux/6.1.0 UPnP/1.1 DorselDiagnosisTool/2.3.0\r\n"
                      "USN: uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5::urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
                      "BOOTID.UPNP.ORG: 7\r\nCONFIGID.UPNP.ORG: 1\r\n\r\n");
    QTest::newRow("200 OK for root devices") << SsdpProtocol::okResponse(device, location, "upnp:rootdevice")
        << QByteArray("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=30\r\n"
                      "LOCATION:http://192.0.2.2:8559/description.xml\r\n"
                      "ST: upnp:rootdevice\r\n"
                      "EXT:\r\n"
                      "SERVER: Linux/6.1.0 UPnP/1.1 DorselDiagnosisTool/2.3.0\r\n"
                      "USN: uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5::upnp:rootdevice\r\n"
                      "BOOTID.UPNP.ORG: 7\r\nCONFIGID.UPNP.ORG: 1\r\n\r\n");
    QTest::newRow("200 OK for the uuid") << SsdpProtocol::okResponse(device, location, uuid)
        << QByteArray("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=30\r\n"
                      "LOCATION:http://192.0.2.2:8559/description.xml\r\n"
                      "ST: uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5\r\n"
                      "EXT:\r\n"
                      "SERVER: Linux/6.1.0 UPnP/1.1 DorselDiagnosisTool/2.3.0\r\n"
                      "USN: uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5\r\n"
                      "BOOTID.UPNP.ORG: 7\r\nCONFIGID.UPNP.ORG: 1\r\n\r\n");
    QTest::newRow("NOTIFY") << SsdpProtocol::notifyMessage(device, location)
        << QByteArray("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=30\r\n"
                      "LOCATION: http://192.0.2.2:8559/description.xml\r\n"
                      "NT: urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\nNTS: ssdp:alive\r\n"
                      "SERVER: Linux/6.1.0 UPnP/1.1 DorselDiagnosisTool/2.3.0\r\n"
                      "USN: uuid:b1d03ad7-e592-5ac2-b19f-9267587d04b5::urn:dorsel-diagnosis-invalid:device:DorselReachability:1\r\n"
                      "BOOTID.UPNP.ORG: 7\r\nCONFIGID.UPNP.ORG: 1\r\n\r\n");
}

void TestSsdpDevice::messages()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, expected);
    QCOMPARE(message, expected);
}

void TestSsdpDevice::matchingTargets_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QByteArray>("searchTarget");
    QTest::addColumn<QByteArrayList>("targets");
    QTest::newRow("all") << true << QByteArray("ssdp:all") << QByteArrayList{"upnp:rootdevice", uuid, type};
    QTest::newRow("root devices") << true << QByteArray("upnp:rootdevice") << QByteArrayList{"upnp:rootdevice"};
    QTest::newRow("our uuid") << true << uuid << QByteArrayList{uuid};
    QTest::newRow("another uuid") << true << QByteArray("uuid:00000000-0000-5000-8000-000000000000") << QByteArrayList{};
    QTest::newRow("device type") << true << type << QByteArrayList{type};
    QTest::newRow("another type") << true << QByteArray("urn:schemas-upnp-org:device:MediaServer:1") << QByteArrayList{};
    QTest::newRow("nothing") << true << QByteArray() << QByteArrayList{};
    QTest::newRow("older: all") << false << QByteArray("ssdp:all") << QByteArrayList{};
    QTest::newRow("older: root devices") << false << QByteArray("upnp:rootdevice") << QByteArrayList{};
    QTest::newRow("older: device type") << false << type << QByteArrayList{type};
}

void TestSsdpDevice::matchingTargets()
{
    QFETCH(bool, standard);
    QFETCH(QByteArray, searchTarget);
    QFETCH(QByteArrayList, targets);
    QCOMPARE(SsdpProtocol::matchingTargets(standard ? standardDevice() : SsdpDevice(), searchTarget), targets);
}

void TestSsdpDevice::standardSearchTarget_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("ssdp:all") << QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                                            "MAN: \"ssdp:discover\"\r\nMX: 3\r\nST: ssdp:all\r\n\r\n")
                              << QByteArray("ssdp:all");
    QTest::newRow("mixed-case names") << QByteArray("M-SEARCH * HTTP/1.1\r\nHost: 239.255.255.250:1900\r\n"
                                                    "Man: \"ssdp:discover\"\r\nst:upnp:rootdevice\r\n\r\n")
                                      << QByteArray("upnp:rootdevice");
    QTest::newRow("no MAN") << QByteArray("M-SEARCH * HTTP/1.1\r\nST: ssdp:all\r\n\r\n") << QByteArray();
    QTest::newRow("NOTIFY") << QByteArray("NOTIFY * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nST: ssdp:all\r\n\r\n")
                            << QByteArray();
    QTest::newRow("after a zero byte") << QByteArray("M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\n\0ST: ssdp:all\r\n\r\n", 60)
                                       << QByteArray();
}

void TestSsdpDevice::standardSearchTarget()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QByteArray, target);
    QCOMPARE(SsdpListenerThread::standardSearchTarget(datagram), target);
}

void TestSsdpDevice::headerValue_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("exact") << QByteArray("LOCATION") << QByteArray("http://192.0.2.2:8559/description.xml");
    QTest::newRow("any case") << QByteArray("server") << QByteArray("Linux/6.1 UPnP/1.1 X/1");
    QTest::newRow("no space after the colon") << QByteArray("ST") << QByteArray("upnp:rootdevice");
    QTest::newRow("missing") << QByteArray("USN") << QByteArray();
    QTest::newRow("the first line is none") << QByteArray("HTTP/1.1 200 OK") << QByteArray();
    QTest::newRow("a lone CR inside") << QByteArray("USN") << QByteArray();
    QTest::newRow("a tab inside") << QByteArray("EXT") << QByteArray("a\tb");
}

void TestSsdpDevice::headerValue()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    const QByteArray text = "HTTP/1.1 200 OK\r\nLOCATION: http://192.0.2.2:8559/description.xml\r\n"
                            "Server:  Linux/6.1 UPnP/1.1 X/1 \r\nST:upnp:rootdevice\r\n"
                            "USN: uuid:1\rX-Forged: 1\r\nEXT: a\tb\r\n\r\n";
    QCOMPARE(SsdpProtocol::headerValue(text, name), value);
}

// The uuid stays the machine's across starts and versions, says nothing of
// the machine id, and tells machines apart.
void TestSsdpDevice::uuidIsStableNameBased()
{
    const QByteArray machineId = "0123456789abcdef0123456789abcdef";
    QCOMPARE(SsdpDevice::uuidFor(machineId), uuid);
    QVERIFY(SsdpDevice::uuidFor("fedcba9876543210fedcba9876543210") != uuid);
    QVERIFY(!SsdpDevice::uuidFor(machineId).contains(machineId.left(8)));
    const QRegularExpression form(QStringLiteral("^uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QVERIFY(form.match(QString::fromLatin1(SsdpDevice::uuidFor("x"))).hasMatch());
}

void TestSsdpDevice::server()
{
    QCOMPARE(SsdpDevice::serverFor(QStringLiteral("linux"), QStringLiteral("6.1.0-28-amd64"), "2.3.0"),
             QByteArray("Linux/6.1.0-28-amd64 UPnP/1.1 DorselDiagnosisTool/2.3.0"));
}

void TestSsdpDevice::location_data()
{
    QTest::addColumn<quint16>("port");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("served") << quint16(8559) << QStringLiteral("192.0.2.2")
                            << QByteArray("http://192.0.2.2:8559/description.xml");
    QTest::newRow("not served") << quint16(0) << QStringLiteral("192.0.2.2") << QByteArray("http://localhost");
    QTest::newRow("no address facing the asker") << quint16(8559) << QString() << QByteArray("http://localhost");
}

void TestSsdpDevice::location()
{
    QFETCH(quint16, port);
    QFETCH(QString, local);
    QFETCH(QByteArray, url);
    SsdpDevice device = standardDevice();
    device.descriptionPort = port;
    QCOMPARE(device.locationFor(QHostAddress(local)), url);
}

void TestSsdpDevice::addressFacing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("facing");
    QTest::newRow("first link") << QStringLiteral("192.0.2.77") << QStringLiteral("192.0.2.2");
    QTest::newRow("second link") << QStringLiteral("198.51.100.9") << QStringLiteral("198.51.100.1");
    QTest::newRow("elsewhere") << QStringLiteral("203.0.113.5") << QString();
}

void TestSsdpDevice::addressFacing()
{
    QFETCH(QString, source);
    QFETCH(QString, facing);
    QNetworkAddressEntry first;
    first.setIp(QHostAddress(QStringLiteral("192.0.2.2")));
    first.setPrefixLength(24);
    QNetworkAddressEntry second;
    second.setIp(QHostAddress(QStringLiteral("198.51.100.1")));
    second.setPrefixLength(25);
    QCOMPARE(SsdpListenerThread::addressFacing(QHostAddress(source), {first, second}), QHostAddress(facing));
}

void TestSsdpDevice::description_data()
{
    QTest::addColumn<QString>("hostName");
    QTest::newRow("plain") << QStringLiteral("bench-pc");
    QTest::newRow("markup in the name") << QStringLiteral("a<b>&\"c'");
    QTest::newRow("not ASCII") << QStringLiteral("Küchen-PC");
}

// The document has the shape of a UPnP device description, and the host name
// comes back as it was, whatever it holds.
void TestSsdpDevice::description()
{
    QFETCH(QString, hostName);
    QXmlStreamReader xml(DeviceDescription::document(standardDevice(hostName)));
    const QString ns = QStringLiteral("urn:schemas-upnp-org:device-1-0");
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QStringLiteral("root"));
    QCOMPARE(xml.namespaceUri(), ns);
    QCOMPARE(xml.attributes().value(QStringLiteral("configId")), QStringLiteral("1"));

    QMap<QString, QString> fields;
    QStringList sections;
    while (xml.readNextStartElement()) {
        sections.append(xml.name().toString());
        if (xml.name() == QStringLiteral("specVersion") || xml.name() == QStringLiteral("device")) {
            const QString section = xml.name().toString();
            while (xml.readNextStartElement()) {
                QCOMPARE(xml.namespaceUri(), ns);
                fields.insert(section + '/' + xml.name().toString(), xml.readElementText());
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(sections, (QStringList{QStringLiteral("specVersion"), QStringLiteral("device")}));
    QCOMPARE(fields.value(QStringLiteral("specVersion/major")), QStringLiteral("1"));
    QCOMPARE(fields.value(QStringLiteral("specVersion/minor")), QStringLiteral("1"));
    QCOMPARE(fields.value(QStringLiteral("device/deviceType")), QString::fromLatin1(type));
    QCOMPARE(fields.value(QStringLiteral("device/friendlyName")), QStringLiteral("WiFi Test Tool on ") + hostName);
    QCOMPARE(fields.value(QStringLiteral("device/UDN")), QString::fromLatin1(uuid));
    QCOMPARE(fields.value(QStringLiteral("device/modelNumber")), QStringLiteral("2.3.0"));
    QVERIFY(!fields.value(QStringLiteral("device/manufacturer")).isEmpty());
    QVERIFY(!fields.value(QStringLiteral("device/modelName")).isEmpty());
}

void TestSsdpDevice::hostNameRead_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("hostName");
    QTest::newRow("ours") << DeviceDescription::document(standardDevice(QStringLiteral("a<b&c"))) << QStringLiteral("a<b&c");
    const QByteArray other = "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
                             "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
                             "<friendlyName>WiFi Test Tool on x</friendlyName></device></root>";
    QTest::newRow("another device type") << other << QString();
    const QByteArray renamed = "<?xml version=\"1.0\"?><root><device>"
                               "<deviceType>urn:dorsel-diagnosis-invalid:device:DorselReachability:1</deviceType>"
                               "<friendlyName>Living room</friendlyName></device></root>";
    QTest::newRow("another name") << renamed << QString();
    QTest::newRow("cut short") << DeviceDescription::document(standardDevice()).left(200) << QString();
    QTest::newRow("not XML") << QByteArray("HTTP/1.1 404") << QString();
}

void TestSsdpDevice::hostNameRead()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, hostName);
    QCOMPARE(DeviceDescription::hostName(document), hostName);
}

void TestSsdpDevice::httpAnswer_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<bool>("carriesDocument");
    QTest::newRow("GET the description") << QByteArray("GET /description.xml HTTP/1.1\r\nHost: x\r\n\r\n")
                                         << QByteArray("HTTP/1.1 200 OK") << true;
    QTest::newRow("HTTP/1.0") << QByteArray("GET /description.xml HTTP/1.0\r\n\r\n")
                              << QByteArray("HTTP/1.1 200 OK") << true;
    QTest::newRow("another path") << QByteArray("GET /etc/passwd HTTP/1.1\r\n\r\n")
                                  << QByteArray("HTTP/1.1 404 Not Found") << false;
    QTest::newRow("path with a query") << QByteArray("GET /description.xml?x=1 HTTP/1.1\r\n\r\n")
                                       << QByteArray("HTTP/1.1 404 Not Found") << false;
    QTest::newRow("POST") << QByteArray("POST /description.xml HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
                          << QByteArray("HTTP/1.1 405 Method Not Allowed") << false;
    QTest::newRow("lower-case get") << QByteArray("get /description.xml HTTP/1.1\r\n\r\n")
                                    << QByteArray("HTTP/1.1 405 Method Not Allowed") << false;
    QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request") << false;
}

void TestSsdpDevice::httpAnswer()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(bool, carriesDocument);
    const QByteArray document = "<root/>";
    const QByteArray answer = DescriptionServer::answer(request, document);
    QVERIFY2(answer.startsWith(statusLine + "\r\n"), answer.constData());
    const int bodyStart = answer.indexOf("\r\n\r\n") + 4;
    const QByteArray head = answer.left(bodyStart);
    const QByteArray body = answer.mid(bodyStart);
    QVERIFY(head.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"));
    QVERIFY(head.contains("\r\nConnection: close\r\n"));
    QCOMPARE(body == document, carriesDocument);
    if (carriesDocument)
        QVERIFY(head.contains("\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"));
    if (statusLine.contains("405"))
        QVERIFY(head.contains("\r\nAllow: GET\r\n"));
}

QTEST_GUILESS_MAIN(TestSsdpDevice)
#include "tst_ssdpdevice.moc"
