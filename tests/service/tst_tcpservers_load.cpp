#include "harness/RawTcpConnection.h"
#include "ServiceTestClient.h"
#include "harness/HostThread.h"
#include "harness/NetLab.h"
#include "harness/ProcessFootprint.h"
#include "wire/ServiceProtocol.h"
#include "service/TcpServers.h"

#include <AutoSerialFileLogger.h>
#include <LogSystem.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

namespace {
const int client = 0;
const int serviceHost = 1;
const int otherClient = 2;
const int heldConnections = 1000;
// What the service keeps of one address's connections.
const int perSourceShare = 32;
const int cycles = 20000;
const int cyclingClients = 8;
const int greetingWaitMs = 10000;
// Left for what the process allocates on its own meanwhile (log buffers,
// Qt's caches); a leak of one socket per cycle would be far above it.
const qint64 memorySlackKiB = 16 * 1024;
const int descriptorSlack = 2;
}

// The TCP test service under load: many connections held open at once by
// one host, of which it keeps its share while greeting another host on
// every port; then many short ones. It keeps greeting, and gives back the
// descriptors and the memory the load took.
class TestTcpServersLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heldConnectionsThenCycles();
};

void TestTcpServersLoad::initTestCase()
{
    // Both ends of every held connection live in this process.
    QVERIFY2(raiseOpenFileLimit(2 * heldConnections + 512), "the open file limit cannot be raised for this load");
}

void TestTcpServersLoad::heldConnectionsThenCycles()
{
    NetLab lab(3);
    NETLAB_VERIFY(lab);
    // The program's own logger, so that what a load makes us log counts.
    QTemporaryDir logDir;
    QVERIFY(logDir.isValid());
    AutoSerialFileLogger logger(logDir.filePath(QStringLiteral("load-YYMMDD-999.log")));
    LogSystem *system = LogSystem::getSysLogSystem();
    system->setLogger(&logger);
    system->setLogLevel(LogSystem::MajorMsg);
    system->startLog();

    TcpServers service;
    {
        NetLab::Scope in(lab, serviceHost);
        QVERIFY(service.startListen().isEmpty());
    }
    const QString serviceAddress = lab.address(serviceHost);
    {
        // Whatever the first connection sets up once is not a leak.
        ServiceTestClient first;
        {
            NetLab::Scope in(lab, client);
            first.connectToHost(QHostAddress(serviceAddress), quint16(ServiceProtocol::ports.first()));
        }
        QCOMPARE(first.readAtLeast(ServiceProtocol::greeting.size()), ServiceProtocol::greeting);
    }
    QTest::qWait(200);
    const ProcessFootprint before = ProcessFootprint::now();

    std::atomic<int> greetedHeld{0};
    std::atomic<int> greetedCycles{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    HostThread hold(lab, client, [&] {
        std::vector<RawTcpConnection> held(heldConnections);
        for (int i = 0; i < heldConnections; ++i)
            held[i].connectTo(serviceAddress, quint16(ServiceProtocol::ports.at(i % ServiceProtocol::ports.size())));
        for (RawTcpConnection &connection : held) {
            if (connection.read(ServiceProtocol::greeting.size(), greetingWaitMs) == ServiceProtocol::greeting)
                ++greetedHeld;
        }
        holding = true;
        while (!release)
            QThread::msleep(10);
    });
    QTRY_VERIFY_WITH_TIMEOUT(holding, 60000);
    const ProcessFootprint whileHeld = ProcessFootprint::now();
    // Another host checking meanwhile: every port greets it.
    int otherGreeted = 0;
    for (int port : ServiceProtocol::ports) {
        ServiceTestClient check;
        {
            NetLab::Scope in(lab, otherClient);
            check.connectToHost(QHostAddress(serviceAddress), quint16(port));
        }
        if (check.readAtLeast(ServiceProtocol::greeting.size()) == ServiceProtocol::greeting)
            ++otherGreeted;
    }
    release = true;
    QTRY_VERIFY_WITH_TIMEOUT(hold.isDone(), 10000);

    // Short connections from several clients at once, as probes come.
    std::vector<std::unique_ptr<HostThread>> cyclers;
    for (int t = 0; t < cyclingClients; ++t) {
        cyclers.push_back(std::make_unique<HostThread>(lab, client, [&, t] {
            for (int i = t; i < cycles; i += cyclingClients) {
                RawTcpConnection connection;
                if (!connection.connectTo(serviceAddress, quint16(ServiceProtocol::ports.at(i % ServiceProtocol::ports.size()))))
                    continue;
                if (connection.read(ServiceProtocol::greeting.size(), greetingWaitMs) == ServiceProtocol::greeting)
                    ++greetedCycles;
                // Half go away as a client that dies would.
                if (i % 2)
                    connection.reset();
            }
        }));
    }
    const auto allDone = [&] {
        for (const auto &cycler : cyclers)
            if (!cycler->isDone())
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allDone(), 100000);
    QTest::qWait(1000); // the last closings reach the service
    const ProcessFootprint after = ProcessFootprint::now();

    ServiceTestClient last;
    {
        NetLab::Scope in(lab, client);
        last.connectToHost(QHostAddress(serviceAddress), quint16(ServiceProtocol::ports.last()));
    }
    QCOMPARE(last.readAtLeast(ServiceProtocol::greeting.size()), ServiceProtocol::greeting);
    last.abort();
    system->stopLog();
    system->setLogger(nullptr);

    qInfo("held %d connections (greeted %d), %d cycles (greeted %d)", heldConnections, greetedHeld.load(), cycles,
          greetedCycles.load());
    qInfo("before: %s; while held: %s; after: %s", qPrintable(before.toString()), qPrintable(whileHeld.toString()),
          qPrintable(after.toString()));
    const QFileInfoList logs = QDir(logDir.path()).entryInfoList(QDir::Files);
    QCOMPARE(logs.size(), 1);
    qInfo("log file: %lld bytes", logs.first().size());

    QCOMPARE(greetedHeld.load(), perSourceShare);
    QCOMPARE(otherGreeted, ServiceProtocol::ports.size());
    QCOMPARE(greetedCycles.load(), cycles);
    QVERIFY2(after.openFiles <= before.openFiles + descriptorSlack, qPrintable(after.toString()));
    QVERIFY2(after.residentKiB <= before.residentKiB + memorySlackKiB, qPrintable(after.toString()));
    // Greeting lines are bounded per second, whatever the load.
    QVERIFY(logs.first().size() < 1024 * 1024);
}

QTEST_GUILESS_MAIN(TestTcpServersLoad)
#include "tst_tcpservers_load.moc"
