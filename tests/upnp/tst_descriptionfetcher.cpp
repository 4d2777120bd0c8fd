#include "common/PeerText.h"
#include "upnp/DescriptionFetcher.h"
#include "upnp/DeviceDescription.h"
#include "upnp/FoundInstances.h"
#include "upnp/SsdpDevice.h"

#include <QTest>

// What the fetching of descriptions reads, as tables: which locations are
// fetched, the request, how far an answer has come, and the host name a
// person sees.
class TestDescriptionFetcher : public QObject
{
    Q_OBJECT

private slots:
    void fetchable_data();
    void fetchable();
    void request();
    void answer_data();
    void answer();
    void hostName_data();
    void hostName();
};

using Read = DescriptionFetcher::Read;
Q_DECLARE_METATYPE(DescriptionFetcher::Read)

void TestDescriptionFetcher::fetchable_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("on the answering address") << QByteArray("http://192.0.2.2:8559/description.xml") << true;
    QTest::newRow("another address") << QByteArray("http://192.0.2.9:8559/description.xml") << false;
    QTest::newRow("a name") << QByteArray("http://localhost:8559/description.xml") << false;
    QTest::newRow("an older instance's") << QByteArray("http://localhost") << false;
    QTest::newRow("no port") << QByteArray("http://192.0.2.2/description.xml") << false;
    QTest::newRow("another scheme") << QByteArray("file://192.0.2.2:8559/etc/passwd") << false;
    QTest::newRow("user info") << QByteArray("http://a@192.0.2.9:8559@192.0.2.2/") << false;
    QTest::newRow("none") << QByteArray() << false;
}

void TestDescriptionFetcher::fetchable()
{
    QFETCH(QByteArray, location);
    QFETCH(bool, fetched);
    QCOMPARE(DescriptionFetcher::fetchable(location, QHostAddress(QStringLiteral("192.0.2.2"))), fetched);
}

void TestDescriptionFetcher::request()
{
    QCOMPARE(DescriptionFetcher::request("http://192.0.2.2:8559/description.xml"),
             QByteArray("GET /description.xml HTTP/1.1\r\nHost: 192.0.2.2:8559\r\nConnection: close\r\n\r\n"));
    QCOMPARE(DescriptionFetcher::request("http://192.0.2.2:8559"),
             QByteArray("GET / HTTP/1.1\r\nHost: 192.0.2.2:8559\r\nConnection: close\r\n\r\n"));
}

void TestDescriptionFetcher::answer_data()
{
    QTest::addColumn<QByteArray>("soFar");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<Read>("state");
    QTest::addColumn<QByteArray>("body");

    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 7\r\n\r\n";
    QTest::newRow("whole") << head + "<root/>" << false << Read::Complete << QByteArray("<root/>");
    QTest::newRow("whole, more after it") << head + "<root/>junk" << false << Read::Complete << QByteArray("<root/>");
    QTest::newRow("body on its way") << head + "<ro" << false << Read::Incomplete << QByteArray();
    QTest::newRow("body cut short") << head + "<ro" << true << Read::Failed << QByteArray();
    QTest::newRow("head on its way") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << false << Read::Incomplete
                                     << QByteArray();
    QTest::newRow("nothing, closed") << QByteArray() << true << Read::Failed << QByteArray();
    QTest::newRow("no length: up to the end") << QByteArray("HTTP/1.0 200 OK\r\n\r\n<root/>") << true
                                              << Read::Complete << QByteArray("<root/>");
    QTest::newRow("no length, still open") << QByteArray("HTTP/1.0 200 OK\r\n\r\n<root/>") << false
                                           << Read::Incomplete << QByteArray();
    QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") << false
                               << Read::Failed << QByteArray();
    QTest::newRow("bytes before the status line") << "\r\r" + head + "<root/>" << false << Read::Failed << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << Read::Failed << QByteArray();
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n<root/>\r\n0\r\n\r\n")
                             << true << Read::Failed << QByteArray();
    QTest::newRow("length beyond the bound")
        << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(DescriptionFetcher::maxBytes + 1) + "\r\n\r\n"
        << false << Read::Failed << QByteArray();
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false
                                     << Read::Failed << QByteArray();
    QTest::newRow("a line that is no field") << QByteArray("HTTP/1.1 200 OK\r\nno field\r\n\r\n<root/>") << true
                                             << Read::Failed << QByteArray();
    QTest::newRow("more than the bound, no head end")
        << QByteArray(DescriptionFetcher::maxBytes + 1, 'x') << false << Read::Failed << QByteArray();
}

void TestDescriptionFetcher::answer()
{
    QFETCH(QByteArray, soFar);
    QFETCH(bool, ended);
    QFETCH(Read, state);
    QFETCH(QByteArray, body);
    QByteArray read;
    QCOMPARE(DescriptionFetcher::readAnswer(soFar, ended, &read), state);
    QCOMPARE(read, body);
}

namespace {
QByteArray describing(const QString &hostName)
{
    SsdpDevice device;
    device.uuid = "uuid:00000000-0000-0000-0000-000000000000";
    device.hostName = hostName;
    return DeviceDescription::document(device);
}
}

void TestDescriptionFetcher::hostName_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ours") << describing(QStringLiteral("lab-host")) << QStringLiteral("lab-host");
    // The XML writer encodes the newline as &#10;, the reader decodes it.
    QTest::newRow("encoded newline forges no line") << describing(QStringLiteral("host\n192.0.2.9 forged"))
                                                    << QStringLiteral("host\\x0a192.0.2.9 forged");
    QTest::newRow("line separator and bidi override")
        << describing(QStringLiteral("a\u2028b\u202Ec")) << QStringLiteral("a\\u2028b\\u202ec");
    QTest::newRow("60 KB name") << describing(QString(60000, QLatin1Char('n')))
                                << QString(FoundInstances::maxNameChars - 1, QLatin1Char('n')) + PeerText::cutMark;
    QTest::newRow("not ours") << QByteArray("<root><device><friendlyName>x</friendlyName></device></root>")
                              << QString();
    QTest::newRow("not XML") << QByteArray("HTTP/1.1 200 OK") << QString();
}

void TestDescriptionFetcher::hostName()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, shown);
    QCOMPARE(FoundInstances::hostNameOf(document), shown);
}

QTEST_GUILESS_MAIN(TestDescriptionFetcher)
#include "tst_descriptionfetcher.moc"
