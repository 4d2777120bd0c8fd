#ifndef SERVEDTEST_H
#define SERVEDTEST_H

#include "bandwidth/BandwidthSender.h"
#include "bandwidth/UdpBandwidthServer.h"
#include "bandwidth/UdpUploadServer.h"

#include <QMetaType>
#include <QString>

// One test a peer ran on this machine's services, as it ended: a TCP test
// port greeted, a UDP echo probe answered, a bandwidth test served or
// turned away. What a terminal that serves shows of each.
struct ServedTest
{
    enum class Kind { PortGreeting, UdpEcho, TcpBandwidth, UdpBandwidth, UdpUpload, Facts };
    enum class Outcome { Greeted, Answered, Completed, StoppedByPeer, PeerSilent, TimeLimit, Stalled, ConnectionLost,
                         Busy, InvalidPort };

    QString peer;
    Kind kind = Kind::PortGreeting;
    Outcome outcome = Outcome::Greeted;
    int port = 0;           // the port a greeting or an echo came in on
    qint64 bytes = 0;       // a bandwidth test's data: sent, or received by an upload test
    qint64 durationMs = 0;  // a bandwidth test's time from start to end

    static ServedTest greeting(const QString &peer, int port);
    static ServedTest echo(const QString &peer, int port);
    // The peer asked for this machine's facts and was told.
    static ServedTest factsTold(const QString &peer);
    static ServedTest tcpBandwidth(const QString &peer, BandwidthSender::Ending ending, qint64 bytesSent,
                                   qint64 durationMs);
    static ServedTest udpBandwidth(const QString &peer, UdpBandwidthServer::Ending ending, qint64 durationMs,
                                   qint64 bytesSent = 0);
    // The upload test, in which the peer sent and this machine received.
    static ServedTest udpUpload(const QString &peer, UdpBandwidthServer::Ending ending, qint64 durationMs,
                                qint64 bytesReceived = 0);
    // Whether `bytes` came in (the upload test) or went out.
    bool received() const { return kind == Kind::UdpUpload; }

    // The peer and its test: "192.0.2.1 TCP port 8557".
    QString subject() const;
    // How it went: "greeted", "sent 1048576 bytes in 0.4 s", ...; a UDP
    // bandwidth test that moved data adds it, as iperf3 -s does:
    // ", sent 95.2 MB at 19 Mbit/s".
    QString outcomeText() const;
    // How it ended, without the figure.
    QString endingText() const;
    // "<subject>: <outcome>"
    QString line() const;
};

Q_DECLARE_METATYPE(ServedTest)

#endif
