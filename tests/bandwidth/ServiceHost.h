#ifndef SERVICEHOST_H
#define SERVICEHOST_H

#include "TesterUnderTest.h"
#include "harness/LogCapture.h"
#include "harness/NetLab.h"
#include "service/TcpServers.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

// The real TCP test service running in a NetLab host on a thread of its
// own, so that the UDP sender threads it starts send from that host too.
// Ending the thread destroys the service, as quitting the program would.
class ServiceHost : public QThread
{
public:
    ServiceHost(NetLab &lab, int host) : lab(lab), host(host) {}
    ~ServiceHost() override { end(); }

    // Starts the thread; true once the service listens on every port.
    bool open()
    {
        start();
        ready.acquire();
        return listening;
    }

    void end()
    {
        quit();
        wait();
    }

protected:
    void run() override
    {
        lab.enter(host);
        TcpServers service;
        listening = service.startListen().isEmpty();
        ready.release();
        exec();
    }

private:
    NetLab &lab;
    const int host;
    bool listening = false;
    QSemaphore ready;
};

// Two hosts, the real service in the peer host and the client in the
// client's; the calling thread stays in the client's host once started.
struct ServiceLab
{
    bool start()
    {
        if (!lab.isReady() || !service.open())
            return false;
        inClient.emplace(lab, TesterUnderTest::clientHost);
        client->start(lab);
        return true;
    }

    // True once the service has taken the client's first report: the test
    // then runs on both sides.
    bool waitUntilServing(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] {
            return !capture.lines(QStringLiteral("UdpBandwidthServer"), QStringLiteral("Receive client bandwidth:")).isEmpty();
        }, timeoutMs);
    }

    NetLab lab{2};
    LogCapture capture;
    ServiceHost service{lab, TesterUnderTest::peerHost};
    // Held by pointer, so that a test can destroy it mid-test.
    std::unique_ptr<TesterUnderTest> client = std::make_unique<TesterUnderTest>();
    std::optional<NetLab::Scope> inClient;
};

#endif
