#include "ServedTest.h"

#include "common/Units.h"
#include "report/ReportTerms.h"

namespace {
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

ServedTest::Outcome outcomeOf(BandwidthSender::Ending ending)
{
    switch (ending) {
    case BandwidthSender::Ending::Completed:
        return ServedTest::Outcome::Completed;
    case BandwidthSender::Ending::Stalled:
        return ServedTest::Outcome::Stalled;
    case BandwidthSender::Ending::ConnectionLost:
        return ServedTest::Outcome::ConnectionLost;
    case BandwidthSender::Ending::Busy:
        break;
    }
    return ServedTest::Outcome::Busy;
}

ServedTest::Outcome outcomeOf(UdpBandwidthServer::Ending ending)
{
    switch (ending) {
    case UdpBandwidthServer::Ending::StoppedByPeer:
        return ServedTest::Outcome::StoppedByPeer;
    case UdpBandwidthServer::Ending::PeerSilent:
        return ServedTest::Outcome::PeerSilent;
    case UdpBandwidthServer::Ending::ConnectionLost:
        return ServedTest::Outcome::ConnectionLost;
    case UdpBandwidthServer::Ending::TimeLimit:
        return ServedTest::Outcome::TimeLimit;
    case UdpBandwidthServer::Ending::InvalidPort:
        return ServedTest::Outcome::InvalidPort;
    case UdpBandwidthServer::Ending::Busy:
        break;
    }
    return ServedTest::Outcome::Busy;
}
}

ServedTest ServedTest::greeting(const QString &peer, int port)
{
    return ServedTest{peer, Kind::PortGreeting, Outcome::Greeted, port, 0, 0};
}

ServedTest ServedTest::echo(const QString &peer, int port)
{
    return ServedTest{peer, Kind::UdpEcho, Outcome::Answered, port, 0, 0};
}

ServedTest ServedTest::tcpBandwidth(const QString &peer, BandwidthSender::Ending ending, qint64 bytesSent,
                                    qint64 durationMs)
{
    return ServedTest{peer, Kind::TcpBandwidth, outcomeOf(ending), 0, bytesSent, durationMs};
}

ServedTest ServedTest::udpBandwidth(const QString &peer, UdpBandwidthServer::Ending ending, qint64 durationMs,
                                    qint64 bytesSent)
{
    return ServedTest{peer, Kind::UdpBandwidth, outcomeOf(ending), 0, bytesSent, durationMs};
}

ServedTest ServedTest::factsTold(const QString &peer)
{
    return ServedTest{peer, Kind::Facts, Outcome::Answered, 0, 0, 0};
}

ServedTest ServedTest::udpUpload(const QString &peer, UdpBandwidthServer::Ending ending, qint64 durationMs,
                                 qint64 bytesReceived)
{
    return ServedTest{peer, Kind::UdpUpload, outcomeOf(ending), 0, bytesReceived, durationMs};
}

QString ServedTest::subject() const
{
    switch (kind) {
    case Kind::PortGreeting:
        return QStringLiteral("%1 TCP port %2").arg(peer).arg(port);
    case Kind::UdpEcho:
        return QStringLiteral("%1 UDP echo on port %2").arg(peer).arg(port);
    case Kind::TcpBandwidth:
        return peer + QStringLiteral(" TCP bandwidth test");
    case Kind::Facts:
        return peer + QStringLiteral(" Wi-Fi facts");
    case Kind::UdpUpload:
        return peer + QStringLiteral(" UDP upload test");
    case Kind::UdpBandwidth:
        break;
    }
    return peer + QStringLiteral(" UDP bandwidth test");
}

// A TCP bandwidth test is told by what it sent; a UDP one by how it ended,
// then by what it sent (the download) or received (the upload).
QString ServedTest::outcomeText() const
{
    const QString ending = endingText();
    if (bytes <= 0 || (kind != Kind::UdpBandwidth && kind != Kind::UdpUpload))
        return ending;
    return QStringLiteral("%1, %2 %3 MB at %4 Mbit/s")
        .arg(ending, received() ? QStringLiteral("received") : QStringLiteral("sent"),
             ReportTerms::megabytes(double(bytes)),
             ReportTerms::megabits(Units::bitsPerSecondOf(double(bytes), double(durationMs))));
}

QString ServedTest::endingText() const
{
    const QString sent = QStringLiteral("%1 bytes in %2 s").arg(bytes).arg(seconds(durationMs));
    const bool tcp = kind == Kind::TcpBandwidth;
    switch (outcome) {
    case Outcome::Greeted:
        return QStringLiteral("greeted");
    case Outcome::Answered:
        return QStringLiteral("answered");
    case Outcome::Completed:
        return QStringLiteral("sent ") + sent;
    case Outcome::StoppedByPeer:
        return QStringLiteral("stopped by the peer after %1 s").arg(seconds(durationMs));
    case Outcome::PeerSilent:
        if (kind == Kind::UdpUpload)
            return QStringLiteral("ended after %1 s: no data from the peer for %2 s")
                .arg(seconds(durationMs))
                .arg(UdpUploadServer::silenceMs / 1000);
        return QStringLiteral("ended after %1 s: no report from the peer for %2 s")
            .arg(seconds(durationMs))
            .arg(UdpBandwidthServer::commandTimeoutMs / 1000);
    case Outcome::TimeLimit:
        return QStringLiteral("ended at the time limit of %1 s").arg(UdpBandwidthServer::testLimitMs / 1000);
    case Outcome::Stalled:
        return QStringLiteral("ended after %1: the peer read nothing for %2 s")
            .arg(sent)
            .arg(BandwidthSender::stallMs / 1000);
    case Outcome::ConnectionLost:
        return QStringLiteral("connection lost after ") + (tcp ? sent : seconds(durationMs) + QStringLiteral(" s"));
    case Outcome::Busy:
        return QStringLiteral("turned away: another test is running");
    case Outcome::InvalidPort:
        break;
    }
    return QStringLiteral("turned away: no UDP port to send to");
}

QString ServedTest::line() const
{
    return subject() + QStringLiteral(": ") + outcomeText();
}
