#include "Diagnosis.h"

#include "CheckReport.h"
#include "wire/ServiceProtocol.h"

namespace {
using Outcome = CheckReport::Outcome;
using Measurement = BandwidthResult::Outcome;

bool portsRan(const CheckReport &r)
{
    return r.ports.outcome == Outcome::Passed || r.ports.outcome == Outcome::Failed;
}

bool allTcpFailed(const CheckReport &r)
{
    return portsRan(r) && r.tcpFailedPorts.size() >= ServiceProtocol::ports.size();
}

bool someTcpFailed(const CheckReport &r)
{
    return portsRan(r) && !r.tcpFailedPorts.isEmpty() && !allTcpFailed(r);
}

bool udpFailed(const CheckReport &r)
{
    return portsRan(r) && !r.udpFailedPorts.isEmpty();
}

bool peerUnreachable(const CheckReport &r)
{
    return allTcpFailed(r) && udpFailed(r);
}

bool upnpFailed(const CheckReport &r)
{
    return r.upnp.outcome == Outcome::Failed;
}

bool peerStopped(const CheckReport &r)
{
    return r.bandwidth.outcome == Measurement::Failed
        && r.bandwidth.figures.earlyEnd == BandwidthFigures::EarlyEnd::PeerStopped;
}

bool measured(const CheckReport &r)
{
    return r.bandwidth.measured();
}

// Weak is what the bandwidth icon does not show green.
bool weak(const CheckReport &r)
{
    return measured(r) && CheckSequence::gradeOf(r.bandwidth.bitsPerSec) != CheckSequence::BandwidthGrade::Green;
}

bool lossy(const CheckReport &r)
{
    return measured(r) && r.bandwidth.figures.lossPercent() >= Diagnosis::highLossPercent;
}

// The table. Rules that explain a failure of an earlier stage keep the
// later, dependent rules quiet, so each finding names one cause.
const Diagnosis::Rule rules[] = {
    {"network-changed",
     [](const CheckReport &r) { return r.upnp.outcome == Outcome::Stopped; },
     "This machine's network changed during the check (an address came or went), so the check stopped. "
     "Run it again once the connection is steady."},
    {"peer-unreachable", peerUnreachable,
     "{peer} does not answer at all: it is off, not running this program, on another network, or a firewall "
     "blocks everything from this machine. Check the address, start the program on the peer, and make sure "
     "both machines are on the same network."},
    {"multicast-blocked",
     [](const CheckReport &r) {
         return upnpFailed(r) && !r.mSearchReceived && !r.notifyReceived && !peerUnreachable(r);
     },
     "Multicast does not pass between the two machines, although they can reach each other: the access point "
     "probably isolates its clients (client or AP isolation), or the network filters multicast. Turn that off "
     "on the access point, or try both machines on another network."},
    {"peer-drops-ssdp",
     [](const CheckReport &r) { return upnpFailed(r) && !r.mSearchReceived && r.notifyReceived; },
     "The peer's announcements arrive here, but it does not answer this machine's search: a firewall on the "
     "peer probably drops incoming UDP port 1900 (SSDP). Allow UDP port 1900 in the peer's firewall."},
    {"local-drops-ssdp",
     [](const CheckReport &r) { return upnpFailed(r) && r.mSearchReceived && !r.notifyReceived; },
     "The peer answers this machine's search, but its announcements do not arrive here: a firewall on this "
     "machine probably drops incoming multicast on UDP port 1900. Allow UDP port 1900 in this machine's "
     "firewall."},
    {"tcp-blocked",
     [](const CheckReport &r) { return allTcpFailed(r) && !udpFailed(r); },
     "The peer answers on UDP but on none of its TCP test ports: a firewall on the peer blocks TCP ports "
     "{tcpFailed}. Allow them in the peer's firewall."},
    {"some-tcp-blocked", someTcpFailed,
     "Some of the peer's TCP test ports do not answer ({tcpFailed}): a firewall on the peer blocks them, or "
     "another program holds them there. Allow them in the peer's firewall."},
    {"udp-blocked",
     [](const CheckReport &r) { return udpFailed(r) && !allTcpFailed(r); },
     "TCP reaches the peer but UDP does not: a firewall on the peer or on the way drops UDP. Allow UDP port "
     "6970 in the peer's firewall."},
    {"no-test-service",
     [](const CheckReport &r) { return r.bandwidth.outcome == Measurement::NoPort && !allTcpFailed(r); },
     "The peer's ports answer, but none with this program's greeting, so the bandwidth could not be measured. "
     "Make sure this program itself runs on the peer."},
    {"udp-data-blocked",
     [](const CheckReport &r) { return r.bandwidth.outcome == Measurement::Failed && !peerStopped(r); },
     "The peer was asked to send the measurement data, but almost none arrived: incoming UDP data from the "
     "peer is probably blocked on this machine. Allow incoming UDP from {peer} in this machine's firewall, "
     "then test again."},
    {"peer-stopped-sending", peerStopped,
     "The measurement data came at first, then the peer stopped sending: the program on the peer ended or "
     "lost its network, or the link dropped during the measurement. Test again; if it happens again, look at "
     "the peer's log."},
    {"weak-radio", [](const CheckReport &r) { return weak(r) && lossy(r); },
     "The link is slow and loses many datagrams ({loss} % lost): a weak or crowded radio link. Move closer to "
     "the access point, use the 5 GHz band, or test again at a quieter time."},
    {"slow-link", [](const CheckReport &r) { return weak(r) && !lossy(r); },
     "The link is slow but loses little: its rate is limited rather than disturbed (an old access point or "
     "Wi-Fi standard, a low link rate, or a rate limit on the network)."},
    {"lossy-link", [](const CheckReport &r) { return measured(r) && !weak(r) && lossy(r); },
     "The rate is good, but {loss} % of the datagrams were lost: the radio link is disturbed now and then. "
     "If applications stall, look for interference or a crowded channel."},
};
}

QStringList Diagnosis::findings(const CheckReport &report)
{
    QStringList names;
    for (const Rule &rule : rules) {
        if (rule.applies(report))
            names << QLatin1String(rule.name);
    }
    return names;
}

QStringList Diagnosis::explain(const CheckReport &report)
{
    QStringList texts;
    for (const Rule &rule : rules) {
        if (rule.applies(report))
            texts << fill(rule.text, report);
    }
    return texts;
}

QString Diagnosis::fill(const char *text, const CheckReport &report)
{
    QStringList ports;
    for (int port : report.tcpFailedPorts)
        ports << QString::number(port);
    QString filled = QString::fromLatin1(text);
    filled.replace(QStringLiteral("{peer}"), report.peer.isEmpty() ? QStringLiteral("The peer") : report.peer);
    filled.replace(QStringLiteral("{loss}"), QString::number(report.bandwidth.figures.lossPercent(), 'f', 1));
    filled.replace(QStringLiteral("{tcpFailed}"), ports.join(QStringLiteral(", ")));
    return filled;
}
