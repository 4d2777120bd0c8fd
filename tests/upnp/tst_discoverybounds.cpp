#include "SsdpTestKit.h"

#include "common/PeerText.h"
#include "harness/HostThread.h"
#include "harness/UdpForger.h"
#include "upnp/DescriptionServer.h"
#include "upnp/DeviceDescription.h"
#include "upnp/FoundInstances.h"
#include "upnp/MSearchSender.h"
#include "upnp/SsdpProtocol.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace SsdpTestKit;

// Discovery between lab hosts while a third host floods the searcher with
// forged answers: thousands from addresses beyond this machine's links and
// a few hundred forged on its own link, each naming a description of its
// "own". Only what came from the link is believed, the list stays bounded,
// the real instance keeps its place and its name (cleaned to one line), and
// the descriptions are fetched a few at a time, their sockets closed.
class TestDiscoveryBounds : public QObject
{
    Q_OBJECT

private slots:
    void forgedAnswersAreBoundedAndOffLinkOnesIgnored();
    void othersToldInATestSearchAreBounded();
};

namespace {
const int searcher = 0;
const int instanceHost = 1;
const int forgerHost = 2;
const int searches = 3;
const int offLinkAnswers = 2000;
const int onLinkAnswers = 240;
const auto answerGap = std::chrono::microseconds(500);
// A name that would print a second line, and longer than any shown.
const QString hostileName = QStringLiteral("peer\n192.0.2.99 forged ") + QString(500, QLatin1Char('x'));

QString offLinkSource(int i)
{
    return QStringLiteral("10.%1.%2.1").arg(i / 250).arg(i % 250);
}

QString onLinkSource(int i)
{
    return QStringLiteral("192.0.2.%1").arg(10 + i);
}

QByteArray forgedAnswer(const QString &source)
{
    return "HTTP/1.1 200 OK\r\n"
           "CACHE-CONTROL: max-age=30\r\n"
           "LOCATION:http://" + source.toLatin1() + ":8559/description.xml\r\n"
           "ST: " + SsdpProtocol::deviceTypeUrn + "\r\n"
           "\r\n";
}

void forgeAnswers(const QString &to, int offLink = offLinkAnswers)
{
    for (int i = 0; i < offLink; ++i) {
        UdpForger::send(offLinkSource(i), SsdpProtocol::port, to, MSearchSender::firstLocalPort,
                        forgedAnswer(offLinkSource(i)));
        std::this_thread::sleep_for(answerGap);
    }
    for (int i = 0; i < onLinkAnswers; ++i) {
        UdpForger::send(onLinkSource(i), SsdpProtocol::port, to, MSearchSender::firstLocalPort,
                        forgedAnswer(onLinkSource(i)));
        std::this_thread::sleep_for(answerGap);
    }
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}
}

void TestDiscoveryBounds::forgedAnswersAreBoundedAndOffLinkOnesIgnored()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    // As a default route would: answers from anywhere reach the searcher.
    QCOMPARE(lab.run(searcher, QStringLiteral("ip route add 10.0.0.0/8 dev eth0")), 0);

    SsdpDevice device = standardDevice();
    device.hostName = hostileName;
    UpnpInstance instance(lab, instanceHost, device);
    DescriptionServer descriptions(DeviceDescription::document(device));
    {
        NetLab::Scope in(lab, instanceHost);
        QVERIFY(descriptions.listen(device.descriptionPort));
    }

    // The test's thread stays in the searcher, where the fetches open their
    // sockets.
    NetLab::Scope inSearcher(lab, searcher);
    auto search = std::make_unique<MSearchSender>();
    auto found = std::make_unique<FoundInstances>();
    int answered = 0;
    connect(search.get(), &MSearchSender::instanceAnswered, this, [&](const QHostAddress &address, const QByteArray &location) {
        ++answered;
        found->note(address, location);
    });
    QSignalSpy detected(search.get(), &MSearchSender::serverDetetect);
    search->startSearch(searches);
    // The real instance answers the first search, then the flood comes.
    QTRY_VERIFY_WITH_TIMEOUT(answered > 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!found->fetching(), 5000);
    // Counted once every component has opened what it keeps.
    const int descriptorsBefore = openDescriptors();
    int descriptorsAtMost = descriptorsBefore;
    QTimer sample;
    connect(&sample, &QTimer::timeout, this, [&] { descriptorsAtMost = qMax(descriptorsAtMost, openDescriptors()); });
    sample.start(20);
    HostThread forger(lab, forgerHost, [&] { forgeAnswers(lab.address(searcher)); });
    QTRY_VERIFY_WITH_TIMEOUT(forger.isDone(), 30000);
    QTest::qWait(500);
    QTRY_VERIFY_WITH_TIMEOUT(!found->fetching(), 30000);
    sample.stop();
    QTest::qWait(100); // closed sockets are deleted
    const int descriptorsAfter = openDescriptors();

    const QList<FoundInstances::Instance> instances = found->instances();
    qInfo().noquote() << QStringLiteral("%1 instances told of %2 forged answers; %3 listed; descriptors %4, at most %5, after %6")
                             .arg(answered).arg(offLinkAnswers + onLinkAnswers).arg(instances.size())
                             .arg(descriptorsBefore).arg(descriptorsAtMost).arg(descriptorsAfter);
    // The real instance once a search at most, dropped from the search's
    // list by the flood.
    QVERIFY2(answered <= searches + onLinkAnswers, qPrintable(QString::number(answered)));
    QCOMPARE(detected.size(), 1);
    QVERIFY(detected.first().first().value<QList<QHostAddress>>().size() <= MSearchSender::maxFound);
    QVERIFY(instances.size() <= FoundInstances::capacity);
    for (const FoundInstances::Instance &instance : instances)
        QVERIFY2(instance.address.isInSubnet(QHostAddress(QStringLiteral("192.0.2.0")), 24),
                 qPrintable(instance.address.toString()));
    const auto real = std::find_if(instances.begin(), instances.end(), [&](const FoundInstances::Instance &i) {
        return i.address == QHostAddress(lab.address(instanceHost));
    });
    QVERIFY(real != instances.end());
    QCOMPARE(real->hostName, PeerText::clean(hostileName, FoundInstances::maxNameChars));
    QVERIFY(!real->hostName.contains(QLatin1Char('\n')));
    QVERIFY2(descriptorsAtMost - descriptorsBefore <= DescriptionFetcher::maxFetching + 2,
             qPrintable(QString::number(descriptorsAtMost - descriptorsBefore)));
    QCOMPARE(descriptorsAfter, descriptorsBefore);
}

// A check's search toward a peer that does not answer, while forged
// answers come from the link and beyond: the others it tells of are from
// the link, and no more than the bound.
void TestDiscoveryBounds::othersToldInATestSearchAreBounded()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    QCOMPARE(lab.run(searcher, QStringLiteral("ip route add 10.0.0.0/8 dev eth0")), 0);
    NetLab::Scope inSearcher(lab, searcher);
    MSearchSender search;
    QList<QHostAddress> others;
    connect(&search, &MSearchSender::otherAnswered, this, [&](const QHostAddress &other) { others.append(other); });

    search.startTestSearch(QHostAddress(QStringLiteral("192.0.2.250")));
    HostThread forger(lab, forgerHost, [&] { forgeAnswers(lab.address(searcher), 100); });
    QTRY_VERIFY_WITH_TIMEOUT(forger.isDone(), 30000);
    QTest::qWait(500);

    QCOMPARE(others.size(), MSearchSender::maxOthersTold);
    for (const QHostAddress &other : std::as_const(others))
        QVERIFY2(other.isInSubnet(QHostAddress(QStringLiteral("192.0.2.0")), 24), qPrintable(other.toString()));
    QVERIFY(search.isTestSearching());
}

QTEST_GUILESS_MAIN(TestDiscoveryBounds)
#include "tst_discoverybounds.moc"
