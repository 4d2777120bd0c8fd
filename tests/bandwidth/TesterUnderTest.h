#ifndef TESTERUNDERTEST_H
#define TESTERUNDERTEST_H

#include "ScriptedUdpBandwidthPeer.h"
#include "bandwidth/BandwidthUdpTester.h"
#include "harness/NetLab.h"

#include <QHostAddress>
#include <QSignalSpy>

// The UDP bandwidth client for one test function, with its two outcome
// signals recorded; host 0 measures, host 1 serves on the first test port.
struct TesterUnderTest
{
    static constexpr int clientHost = 0;
    static constexpr int peerHost = 1;
    static constexpr quint16 servicePort = 8557;

    // Call inside the client's host, and stay there for the whole test: Qt
    // retries a refused connection with a new socket.
    void start(NetLab &lab) { tester.startTest(QHostAddress(lab.address(peerHost)), servicePort); }

    static bool listen(NetLab &lab, ScriptedUdpBandwidthPeer &peer)
    {
        NetLab::Scope in(lab, peerHost);
        return peer.listen(servicePort);
    }

    BandwidthUdpTester tester;
    QSignalSpy result{&tester, &BandwidthUdpTester::testResult};
    QSignalSpy failed{&tester, &BandwidthUdpTester::testFailed};
};

#endif
