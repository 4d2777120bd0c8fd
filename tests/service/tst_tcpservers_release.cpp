#include "ServiceTestClient.h"
#include "harness/ProcessFootprint.h"
#include "wire/ServiceProtocol.h"
#include "service/TcpServers.h"

#include <QDir>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// Connections whose peer has gone are released: a peer that connects
// thousands of times without sending leaves the service's sockets and the
// process's file descriptors where they were.
class TestTcpServersRelease : public QObject
{
    Q_OBJECT

private slots:
    void closedConnectionsAreReleased_data();
    void closedConnectionsAreReleased();
    void acceptingResumesAfterDescriptorShortage();
};

namespace {
const int connectionCount = 2000;
const int batchSize = 100;
const int sourceShare = 25;

int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

// Makes the following close() reset the connection instead of ending it.
void resetOnClose(QTcpSocket &socket)
{
    const linger noLinger{1, 0};
    ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
}
}

void TestTcpServersRelease::closedConnectionsAreReleased_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("peer closes") << false;
    QTest::newRow("peer resets") << true;
}

void TestTcpServersRelease::closedConnectionsAreReleased()
{
    QFETCH(bool, reset);
    TcpServers service;
    QVERIFY(service.startListen().isEmpty());
    const auto serviceSockets = [&service] { return service.findChildren<QTcpSocket *>().size(); };
    {
        // Whatever a first client from a chosen address sets up once is no
        // leak.
        ServiceTestClient first;
        QVERIFY(first.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        QVERIFY(first.openGreeted(ServiceProtocol::ports.first()));
    }
    QTRY_COMPARE(service.findChildren<QTcpSocket *>().size(), 0);
    const int descriptorsBefore = openDescriptors();
    const int socketsBefore = serviceSockets();

    for (int done = 0; done < connectionCount; done += batchSize) {
        std::vector<std::unique_ptr<ServiceTestClient>> clients;
        for (int i = 0; i < batchSize; ++i) {
            clients.push_back(std::make_unique<ServiceTestClient>());
            // From several addresses: one address alone may hold fewer.
            QVERIFY(clients.back()->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i / sourceShare)), 0));
            clients.back()->connectToHost(QHostAddress::LocalHost, ServiceProtocol::ports.at(i % 4));
        }
        for (auto &client : clients)
            QCOMPARE(client->readAtLeast(ServiceProtocol::greeting.size()), ServiceProtocol::greeting);
        QCOMPARE(serviceSockets(), socketsBefore + batchSize);
        for (auto &client : clients) {
            if (reset)
                resetOnClose(*client);
            client->close();
        }
        clients.clear();
        QTRY_COMPARE(serviceSockets(), socketsBefore);
    }
    QTRY_COMPARE(openDescriptors(), descriptorsBefore);
}

// A peer holding many connections can use up the process's descriptors;
// a connection that arrives meanwhile cannot be accepted. Once descriptors
// are free again the service accepts and greets it, and later ones.
void TestTcpServersRelease::acceptingResumesAfterDescriptorShortage()
{
    TcpServers service;
    QVERIFY(service.startListen().isEmpty());

    DescriptorsTaken shortage;
    QVERIFY(shortage.isTaken());
    shortage.freeOne();

    // The client takes the last descriptor; the service has none to accept it.
    ServiceTestClient waiting;
    waiting.connectToHost(QHostAddress::LocalHost, ServiceProtocol::ports.first());
    QTRY_COMPARE(waiting.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(waiting.readFor(500), QByteArray());

    shortage.release();
    QCOMPARE(waiting.readAtLeast(ServiceProtocol::greeting.size()), ServiceProtocol::greeting);
    ServiceTestClient later;
    QVERIFY(later.openGreeted(ServiceProtocol::ports.first()));
}

QTEST_GUILESS_MAIN(TestTcpServersRelease)
#include "tst_tcpservers_release.moc"
