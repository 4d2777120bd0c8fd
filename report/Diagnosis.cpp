#include "Diagnosis.h"

#include "AirText.h"
#include "CheckReport.h"
#include "BandwidthGrade.h"
#include "LatencySummary.h"
#include "WifiSummary.h"
#include "common/Units.h"
#include "wire/ServiceProtocol.h"
#include "ReportTerms.h"

#include "AirFindings.h"

#include <algorithm>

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

// The TCP probe alone decided the check: nothing else was waited for.
bool decided(const CheckReport &r)
{
    return r.certainCause != TcpClients::FailureCause::None;
}

bool peerUnreachable(const CheckReport &r)
{
    return allTcpFailed(r) && udpFailed(r) && !decided(r);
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

// The upload's data reached the peer, whose reports or connection then
// ended before the measurement did.
bool peerStoppedReceiving(const CheckReport &r)
{
    return r.upload.outcome == Measurement::Failed
        && r.upload.figures.earlyEnd == BandwidthFigures::EarlyEnd::PeerStopped;
}

// An older echo's answers may come from any host that sees the probes,
// faster than the peer's: a queue is neither shown nor hidden by them.
bool queueGrows(const LatencyFigures &idle, const LatencyFigures &loaded)
{
    return !idle.olderEcho && !loaded.olderEcho && LatencySummary::queueGrows(idle, loaded);
}

bool queueGrewDownloading(const CheckReport &r)
{
    return queueGrows(r.latencyIdle, r.latencyDownload);
}

bool queueGrewUploading(const CheckReport &r)
{
    return queueGrows(r.latencyIdle, r.latencyUpload);
}

// The loaded phase a queue finding speaks of: the download's unless only
// the upload's queue grew.
const LatencyFigures &queueLoad(const CheckReport &r)
{
    return queueGrewDownloading(r) || !queueGrewUploading(r) ? r.latencyDownload : r.latencyUpload;
}

QString loadedWay(const CheckReport &r)
{
    if (queueGrewDownloading(r) && queueGrewUploading(r))
        return QStringLiteral("downloads or uploads");
    return queueGrewUploading(r) ? QStringLiteral("uploads") : QStringLiteral("downloads");
}

bool measured(const CheckReport &r)
{
    return r.bandwidth.measured();
}

// Weak is what the bandwidth icon does not show green.
bool weak(const CheckReport &r)
{
    return measured(r) && BandwidthGrade::of(r.bandwidth.bitsPerSec) != BandwidthGrade::Level::Green;
}

bool lossy(const CheckReport &r)
{
    return measured(r) && r.bandwidth.figures.settled.linkLossPercent >= Diagnosis::highLossPercent;
}

int signalOf(const CheckReport &r)
{
    return r.wifiAtStart.connected ? r.wifiAtStart.signalDbm.value_or(0) : 0;
}

bool poorSignal(const CheckReport &r)
{
    return signalOf(r) < 0 && signalOf(r) <= Diagnosis::poorSignalDbm;
}

bool fairSignal(const CheckReport &r)
{
    return signalOf(r) < 0 && signalOf(r) <= Diagnosis::fairSignalDbm && !poorSignal(r);
}

// The peer told that it answered this check's search: its answer came
// after the UPnP stage began, the question soon after the stage ended.
bool peerAnsweredSearch(const CheckReport &r)
{
    const auto &ago = r.peerFacts.mSearchAnsweredSecondsAgo;
    return r.peerFacts.answer == PeerFacts::Answer::Offered && ago
        && *ago * 1000 <= double(r.upnp.durationMs + Diagnosis::searchToQuestionMs);
}

int peerSignalOf(const CheckReport &r)
{
    const WifiFacts &f = r.peerFacts.wifi;
    return r.peerFacts.answer == PeerFacts::Answer::Offered && f.connected ? f.signalDbm.value_or(0) : 0;
}

// The peer's signal is at most fair and well below this machine's.
bool peerWeaker(const CheckReport &r)
{
    return peerSignalOf(r) < 0 && peerSignalOf(r) <= Diagnosis::fairSignalDbm && signalOf(r) < 0
        && signalOf(r) - peerSignalOf(r) >= Diagnosis::weakerSideDb;
}

bool peerPoorSignal(const CheckReport &r)
{
    return peerSignalOf(r) < 0 && peerSignalOf(r) <= Diagnosis::poorSignalDbm && !peerWeaker(r);
}

bool peerFairSignal(const CheckReport &r)
{
    return peerSignalOf(r) < 0 && peerSignalOf(r) <= Diagnosis::fairSignalDbm && !peerPoorSignal(r) && !peerWeaker(r);
}

// What the radio links allow the measured direction, peer to this machine:
// this machine's receive rate, and the peer's transmit rate when it told
// it; 0 when this machine's is unknown.
double linkRateMbit(const CheckReport &r)
{
    const WifiFacts &own = r.wifiAtStart;
    if (!own.connected || !own.receive.known())
        return 0;
    double rate = *own.receive.mbitPerSec;
    const WifiFacts &peer = r.peerFacts.wifi;
    if (r.peerFacts.answer == PeerFacts::Answer::Offered && peer.connected && peer.transmit.known())
        rate = qMin(rate, *peer.transmit.mbitPerSec);
    return rate;
}

bool farBelowLinkRate(const CheckReport &r)
{
    return measured(r) && linkRateMbit(r) > 0
        && r.bandwidth.bitsPerSec < Diagnosis::linkRateShare * Units::bitsFromMegabits(linkRateMbit(r));
}

// A 2.4 GHz band or a 20 MHz channel caps what the link can carry.
bool narrowChannel(const CheckReport &r)
{
    const WifiFacts &f = r.wifiAtStart;
    return f.connected && (f.band() == "2.4 GHz" || f.channelWidthMHz.value_or(0) == 20);
}

using Air = Diagnosis::Air;

// The air `side` told of: this machine's always, the peer's when it told it.
const WifiAir *airOf(const CheckReport &r, Air side)
{
    if (side == Air::ThisMachine)
        return &r.air;
    return r.peerFacts.answer == PeerFacts::Answer::Offered && r.peerFacts.air ? &*r.peerFacts.air : nullptr;
}

// The peer's channel is measured from its answer to the search, so only
// when that answer was this check's is it the check's time.
template <Air side>
bool busyChannel(const CheckReport &r)
{
    const WifiAir *air = airOf(r, side);
    return air && AirFindings::busyChannel(*air) && (side == Air::ThisMachine || peerAnsweredSearch(r));
}

template <Air side>
bool overlappingNeighbour(const CheckReport &r)
{
    const WifiAir *air = airOf(r, side);
    return air && AirFindings::overlappingNeighbour(*air);
}

template <Air side>
bool fasterBand(const CheckReport &r)
{
    const WifiAir *air = airOf(r, side);
    return air && AirFindings::fasterBand(*air);
}

template <Air side>
bool quieterChannel(const CheckReport &r)
{
    const WifiAir *air = airOf(r, side);
    return air && AirFindings::quieterChannel(*air);
}

// The air's findings, the same words for either machine.
const char busyChannelText[] =
    "{air.Whose} Wi-Fi channel {air.channel} was busy {air.busyPercent} % of the time before the measurement, "
    "{air.sharing}: what others send there takes air time from the link, which then carries less than its signal "
    "allows. A less busy channel or band for that access point helps.";
const char overlappingText[] =
    "{air.Whose} channel {air.channel} on 2.4 GHz is overlapped by {air.overlapping} on channels next to it (the "
    "loudest, {air.overlapName} on channel {air.overlapChannel}, at {air.overlapSignal} dBm): overlapping channels "
    "cannot take turns, so their traffic and the link's collide. Only channels 1, 6 and 11 keep clear of each "
    "other; an access point between them overlaps two of them.";
const char fasterBandText[] =
    "{air.Who} is connected on 2.4 GHz, though its network {air.fasterName} is also offered on {air.fasterWhere}, "
    "heard at {air.fasterSignal} dBm, a usable signal: on that band the link would carry far more. Let {air.who} "
    "prefer it, or give the bands their own names and connect to the faster one.";
const char quieterChannelText[] =
    "Around {air.who}, channel {air.quieter} is clearly quieter than the link's channel {air.channel}: fewer "
    "networks overlap it, and none louder. Moving {air.whose} access point to channel {air.quieter} gives the link "
    "more air time.";

// The table. Rules that explain a failure of an earlier stage keep the
// later, dependent rules quiet, so each finding names one cause.
const Diagnosis::Rule rules[] = {
    {"interrupted", [](const CheckReport &r) { return r.interrupted; },
     "The check was interrupted before it ended, so it proves nothing about the stages it did not finish. "
     "Run it again and let it end."},
    {"network-changed",
     [](const CheckReport &r) { return r.upnp.outcome == Outcome::Stopped && !r.interrupted; },
     "This machine's network changed during the check (an address came or went), so the check stopped. "
     "Run it again once the connection is steady."},
    {"other-instances", [](const CheckReport &r) { return !r.alsoAnswered.isEmpty(); },
     "Other machines on this network run this program too and answered ({alsoAnswered}); they were not "
     "counted: only {peer} counts for this check."},
    {"program-not-running",
     [](const CheckReport &r) { return r.certainCause == TcpClients::FailureCause::Refused; },
     "{peer} is up, but refused every test port at once: the program is not running on the peer (or a firewall "
     "there rejects TCP ports {tcpFailed}). Start it on the peer, in its window or with "
     "\"DorselDiagnosisTool --serve\", and check again."},
    {"host-unreachable",
     [](const CheckReport &r) { return r.certainCause == TcpClients::FailureCause::Unreachable; },
     "Nothing answers at {peer}: no machine on this machine's network has the address (the peer is off, or it "
     "has another address), or no route leads to it. Check the address and that both machines are on the same "
     "network."},
    {"peer-unreachable", peerUnreachable,
     "{peer} does not answer at all: it is off, not running this program, on another network, or a firewall "
     "blocks everything from this machine. Check the address, start the program on the peer, and make sure "
     "both machines are on the same network."},
    {"local-drops-ssdp-answers",
     [](const CheckReport &r) { return upnpFailed(r) && !r.mSearchReceived && peerAnsweredSearch(r); },
     "The peer received this machine's search and answered it, but the answer never arrived here: a firewall on "
     "this machine probably drops incoming SSDP (UDP from port 1900 to ports 21000-21020, and multicast on port "
     "1900). Allow them in this machine's firewall; the network passed the search."},
    {"multicast-blocked",
     [](const CheckReport &r) {
         return upnpFailed(r) && !r.mSearchReceived && !r.notifyReceived && !peerUnreachable(r) && !decided(r)
             && !peerAnsweredSearch(r);
     },
     "Multicast does not pass between the two machines, although they can reach each other: a firewall on the "
     "peer may drop incoming UDP port 1900 (SSDP), the access point may isolate its clients (client or AP "
     "isolation), or the network may filter multicast. Allow UDP port 1900 in the peer's firewall; if that is "
     "not it, turn client isolation off on the access point, or try both machines on another network."},
    {"peer-drops-ssdp",
     [](const CheckReport &r) {
         return upnpFailed(r) && !r.mSearchReceived && r.notifyReceived && !peerAnsweredSearch(r);
     },
     "The peer's announcements arrive here, but it does not answer this machine's search: a firewall on the "
     "peer probably drops incoming UDP port 1900 (SSDP). Allow UDP port 1900 in the peer's firewall."},
    {"local-drops-ssdp",
     [](const CheckReport &r) { return upnpFailed(r) && r.mSearchReceived && !r.notifyReceived; },
     "The peer answers this machine's search, but its announcements do not arrive here: a firewall on this "
     "machine probably drops incoming multicast on UDP port 1900. Allow UDP port 1900 in this machine's "
     "firewall."},
    {"tcp-blocked",
     [](const CheckReport &r) { return allTcpFailed(r) && !udpFailed(r) && !decided(r); },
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
    {"upload-data-blocked",
     [](const CheckReport &r) { return r.upload.outcome == Measurement::Failed && !peerStoppedReceiving(r); },
     "The peer offers the upload measurement, but this machine's data did not reach it: outgoing UDP toward "
     "{peer} is probably blocked on this machine or by the peer's firewall. Allow incoming UDP from this "
     "machine in the peer's firewall, then test again."},
    {"peer-stopped-receiving", peerStoppedReceiving,
     "This machine's measurement data reached the peer at first, then the peer stopped answering: the program "
     "on the peer ended or lost its network, or the link dropped during the measurement. Test again; if it "
     "happens again, look at the peer's log."},
    {"asymmetric-link",
     [](const CheckReport &r) {
         return measured(r) && r.upload.measured() && r.upload.bitsPerSec <= Diagnosis::asymmetricShare * r.bandwidth.bitsPerSec;
     },
     "This machine sends to the peer far slower ({uploadMbit} Mbit/s) than it receives ({downloadMbit} Mbit/s): "
     "the link is much weaker in this machine's direction, as a weak radio on this machine's side or a rate "
     "limit on uploads makes it."},
    {"weak-radio", [](const CheckReport &r) { return weak(r) && lossy(r); },
     "The link is slow and loses many datagrams ({loss} % lost): a weak or crowded radio link. Move closer to "
     "the access point, use the 5 GHz band, or test again at a quieter time."},
    {"slow-link", [](const CheckReport &r) { return weak(r) && !lossy(r) && !farBelowLinkRate(r); },
     "The link is slow but loses little: its rate is limited rather than disturbed (an old access point or "
     "Wi-Fi standard, a low link rate, or a rate limit on the network)."},
    {"lossy-link", [](const CheckReport &r) { return measured(r) && !weak(r) && lossy(r); },
     "The rate is good, but {loss} % of the datagrams were lost: the radio link is disturbed now and then. "
     "If applications stall, look for interference or a crowded channel."},
    {"queue-grows", [](const CheckReport &r) { return queueGrewDownloading(r) || queueGrewUploading(r); },
     "While data flows, round trips through the peer grow from {idleMs} ms to {loadedMs} ms: a router or access "
     "point on the way keeps too much data in its queue, so calls and games stutter whenever something "
     "{loadedWay}. Queue management on the router (often called SQM, smart queue or QoS; fq_codel or CAKE) "
     "helps."},
    {"roamed", [](const CheckReport &r) { return WifiSummary::roamed(r.wifiAtStart, r.wifiAtEnd); },
     "This machine moved to another access point during the check, so its figures mix two links. Test again "
     "without moving, near the access point you mean to test."},
    {"poor-signal", poorSignal,
     "This machine's Wi-Fi signal is poor ({signal} dBm): the radio falls back to low rates and repeats much "
     "of what it sends. Move closer to the access point, or away from walls and metal between them."},
    {"fair-signal", fairSignal,
     "This machine's Wi-Fi signal is only fair ({signal} dBm): the link runs below its best rates. Moving "
     "closer to the access point helps."},
    {"peer-weaker", peerWeaker,
     "The peer's Wi-Fi signal ({peerSignal} dBm) is much weaker than this machine's ({signal} dBm): the peer's "
     "side limits the link. Move the peer closer to its access point."},
    {"peer-poor-signal", peerPoorSignal,
     "The peer's Wi-Fi signal is poor ({peerSignal} dBm): its radio falls back to low rates and repeats much of "
     "what it sends. Move the peer closer to its access point."},
    {"peer-fair-signal", peerFairSignal,
     "The peer's Wi-Fi signal is only fair ({peerSignal} dBm): its link runs below its best rates. Moving the "
     "peer closer to its access point helps."},
    {"far-below-link-rate", farBelowLinkRate,
     "The measurement carried {rate} Mbit/s, far below the {linkRate} Mbit/s the Wi-Fi link rates allow: "
     "interference, a crowded channel or other traffic on the access point takes most of the air time. Test "
     "again at a quieter time, or move the access point to a less crowded channel."},
    {"narrow-channel", [](const CheckReport &r) { return weak(r) && narrowChannel(r); },
     "This machine is connected on {band} with a {width} MHz channel, which caps the link's rate. Use the "
     "5 GHz or 6 GHz band and a wider channel, if the access point offers them."},
    {"busy-channel", busyChannel<Air::ThisMachine>, busyChannelText},
    {"overlapping-neighbours", overlappingNeighbour<Air::ThisMachine>, overlappingText},
    {"faster-band", fasterBand<Air::ThisMachine>, fasterBandText},
    {"quieter-channel", quieterChannel<Air::ThisMachine>, quieterChannelText},
    {"peer-busy-channel", busyChannel<Air::Peer>, busyChannelText, Air::Peer},
    {"peer-overlapping-neighbours", overlappingNeighbour<Air::Peer>, overlappingText, Air::Peer},
    {"peer-faster-band", fasterBand<Air::Peer>, fasterBandText, Air::Peer},
    {"peer-quieter-channel", quieterChannel<Air::Peer>, quieterChannelText, Air::Peer},
};

QString signalText(const std::optional<NeighbourNetwork> &network)
{
    return network ? QString::number(network->signalDbm().value_or(0)) : QString();
}

// Fills in the words on the air of `side`.
void fillAir(QString *filled, const CheckReport &report, Air side)
{
    const WifiAir *air = airOf(report, side);
    if (!air || !filled->contains(QLatin1String("{air.")))
        return;
    const bool peer = side == Air::Peer;
    const auto overlapping = AirFindings::overlappingNeighbour(*air);
    const auto faster = AirFindings::fasterBand(*air);
    const int overlaps = air->summary.overlapping;
    const std::pair<const char *, QString> words[] = {
        {"{air.Who}", peer ? QStringLiteral("The peer") : QStringLiteral("This machine")},
        {"{air.who}", peer ? QStringLiteral("the peer") : QStringLiteral("this machine")},
        {"{air.Whose}", peer ? QStringLiteral("The peer's") : QStringLiteral("This machine's")},
        {"{air.whose}", peer ? QStringLiteral("the peer's") : QStringLiteral("this machine's")},
        {"{air.channel}", QString::number(AirText::channel(*air))},
        {"{air.busyPercent}", QString::number(AirText::busyPercent(*air))},
        {"{air.sharing}", AirText::sharing(*air)},
        {"{air.overlapping}", QString::number(overlaps) + (overlaps == 1 ? QStringLiteral(" network") : QStringLiteral(" networks"))},
        {"{air.overlapName}", overlapping ? AirText::networkName(*overlapping) : QString()},
        {"{air.overlapChannel}", overlapping ? QString::number(overlapping->channel()) : QString()},
        {"{air.overlapSignal}", signalText(overlapping)},
        {"{air.fasterName}", faster ? AirText::networkName(*faster) : QString()},
        {"{air.fasterWhere}", faster ? AirText::where(*faster) : QString()},
        {"{air.fasterSignal}", signalText(faster)},
        {"{air.quieter}", QString::number(AirFindings::quieterChannel(*air).value_or(0))},
    };
    // In one pass, so that no network's name is read for words.
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = filled->indexOf(QLatin1String("{air."), from);
        const qsizetype close = open < 0 ? -1 : filled->indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break;
        result += QStringView(*filled).mid(from, open - from);
        const QStringView placeholder = QStringView(*filled).mid(open, close + 1 - open);
        const auto known = std::find_if(std::begin(words), std::end(words),
                                        [placeholder](const auto &word) { return placeholder == QLatin1String(word.first); });
        result += known != std::end(words) ? known->second : placeholder.toString();
        from = close + 1;
    }
    result += QStringView(*filled).mid(from);
    *filled = result;
}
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
            texts << fill(rule, report);
    }
    return texts;
}

QString Diagnosis::fill(const char *text, const CheckReport &report)
{
    return fill(Rule{"", nullptr, text}, report);
}

QString Diagnosis::fill(const Rule &rule, const CheckReport &report)
{
    QStringList ports;
    for (int port : report.tcpFailedPorts)
        ports << QString::number(port);
    QString filled = QString::fromLatin1(rule.text);
    filled.replace(QStringLiteral("{peer}"), report.peer.isEmpty() ? QStringLiteral("The peer") : report.peer);
    filled.replace(QStringLiteral("{loss}"), QString::number(report.bandwidth.figures.settled.linkLossPercent, 'f', 1));
    filled.replace(QStringLiteral("{uploadMbit}"), ReportTerms::megabits(report.upload.bitsPerSec));
    filled.replace(QStringLiteral("{downloadMbit}"), ReportTerms::megabits(report.bandwidth.bitsPerSec));
    filled.replace(QStringLiteral("{tcpFailed}"), ports.join(QStringLiteral(", ")));
    filled.replace(QStringLiteral("{alsoAnswered}"), report.alsoAnswered.join(QStringLiteral(", ")));
    const LatencyFigures &load = queueLoad(report);
    filled.replace(QStringLiteral("{idleMs}"),
                   QString::number(LatencySummary::baselineMs(report.latencyIdle, load), 'f', 1));
    filled.replace(QStringLiteral("{loadedMs}"), QString::number(load.medianMs, 'f', 0));
    filled.replace(QStringLiteral("{loadedWay}"), loadedWay(report));
    filled.replace(QStringLiteral("{signal}"), QString::number(report.wifiAtStart.signalDbm.value_or(0)));
    filled.replace(QStringLiteral("{peerSignal}"), QString::number(report.peerFacts.wifi.signalDbm.value_or(0)));
    filled.replace(QStringLiteral("{rate}"), ReportTerms::megabits(report.bandwidth.bitsPerSec));
    filled.replace(QStringLiteral("{linkRate}"), ReportTerms::megabits(Units::bitsFromMegabits(linkRateMbit(report))));
    filled.replace(QStringLiteral("{band}"), QString::fromStdString(report.wifiAtStart.band()));
    filled.replace(QStringLiteral("{width}"), QString::number(report.wifiAtStart.channelWidthMHz.value_or(0)));
    fillAir(&filled, report, rule.air);
    return filled;
}
