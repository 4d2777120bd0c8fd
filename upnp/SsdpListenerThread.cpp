#include "SsdpListenerThread.h"

#include "common/LocalNetwork.h"
#include "upnp/SsdpAliveSender.h"
#include "upnp/SsdpProtocol.h"
#include "UpnpLogs.h"

#include <LogSystem.h>

#include <QTimer>

namespace {
void logError(int level, const QString &text, int code)
{
    ModuleLogs::ssdpListenerThread.write(level, text + QString::number(code));
}
}

SsdpListenerThread::SsdpListenerThread(const SsdpDevice &device)
    : device(device)
    , running(true)
    , waiting(false)
    , awaitedPeer(0)
    , aliveSender(nullptr)
    , answerGate(answerLimits)
    , answerLines(ModuleLogs::ssdpListenerThread, QStringLiteral("response M-Search "))
{
    setObjectName(QStringLiteral("DorselDianosisTool::SsdpListenerThread"));
    clock.start();
    initSocket();
    aliveSender = new SsdpAliveSender(device);
    connect(&notifyTimer, &QTimer::timeout, this, &SsdpListenerThread::timeout);
    connect(this, &SsdpListenerThread::eStopTimer, this, &SsdpListenerThread::stopTimer, Qt::QueuedConnection);
}

SsdpListenerThread::~SsdpListenerThread()
{
    // Harmless after the owner's own stopListen(); spares a crash when it
    // was forgotten.
    stopListen();
}

void SsdpListenerThread::initSocket()
{
    if (!socket.open())
        logError(LogSystem::MajorMsg, QStringLiteral("socket(PF_INET, SOCK_DGRAM, 0) error:"), socket.errorCode());
    if (!socket.setReuseAddress())
        logError(LogSystem::MajorMsg, QStringLiteral("setsockopt SOL_SOCKET SO_REUSEADDR error:"), socket.errorCode());
    if (!socket.bindAny(SsdpProtocol::port)) {
        logError(LogSystem::Critical, QStringLiteral("bind socket error:"), socket.errorCode());
        ModuleLogs::ssdpListenerThread.write(LogSystem::Critical, QStringLiteral("SSDP thread start fail"));
        // The receive loop never starts.
        running = false;
        return;
    }

    // Join on every own address, so that the group's traffic arrives from
    // every link this machine is on.
    const QList<QHostAddress> addresses = localIpv4Addresses();
    for (const QHostAddress &address : addresses) {
        if (socket.joinGroup(SsdpProtocol::group, address))
            joinedInterfaces.append(address);
        else
            logError(LogSystem::MajorMsg, QStringLiteral("setsockopt IP_ADD_MEMBERSHIP error:"), socket.errorCode());
    }
    ModuleLogs::ssdpListenerThread.write(LogSystem::MajorMsg, QStringLiteral("SSDP thread start success"));
}

void SsdpListenerThread::closeSocket()
{
    if (!socket.isOpen())
        return;
    for (const QHostAddress &address : std::as_const(joinedInterfaces)) {
        if (!socket.leaveGroup(SsdpProtocol::group, address))
            logError(LogSystem::MajorMsg, QStringLiteral("setsockopt IP_DROP_MEMBERSHIP error:"), socket.errorCode());
    }
    joinedInterfaces.clear();
    socket.close();
}

void SsdpListenerThread::stopListen()
{
    // The loop ends before anything it uses goes away: closing the socket
    // under a blocked receive does not wake it, and the loop may be about
    // to ask the alive sender for a burst.
    running = false;
    socket.wake();
    wait();

    if (aliveSender) {
        emit aliveSender->eStopSendAlive();
        delete aliveSender;
        aliveSender = nullptr;
    }
    closeSocket();
}

void SsdpListenerThread::startWaitNotify(int seconds, const QHostAddress &peer)
{
    awaitedPeer = peer.toIPv4Address();
    notifyTimer.setInterval(seconds * 1000);
    waiting = true;
    notifyTimer.start();
}

void SsdpListenerThread::timeout()
{
    notifyTimer.stop();
    // A NOTIFY may have ended the wait a moment ago on the listener thread;
    // each wait reports once.
    if (waiting.exchange(false))
        emit ssdpRecieveResult(false);
}

void SsdpListenerThread::stopTimer()
{
    notifyTimer.stop();
}

void SsdpListenerThread::run()
{
    ownAddresses = localIpv4Addresses();
    ownNetworks = localIpv4Networks();
    char buffer[maxDatagramSize];

    while (running) {
        QHostAddress source;
        quint16 sourcePort = 0;
        const qint64 size = socket.receive(buffer, maxDatagramSize, &source, &sourcePort);
        if (size == SsdpSocket::woken)
            break;
        if (size < 0) {
            if (running)
                logError(LogSystem::MajorMsg, QStringLiteral("recvfrom() error:"), socket.errorCode());
            continue;
        }
        handleDatagram(QByteArray::fromRawData(buffer, int(size)), source, sourcePort);
    }
}

void SsdpListenerThread::handleDatagram(const QByteArray &datagram, const QHostAddress &source,
                                        quint16 sourcePort)
{
    const DatagramKind kind = datagramKind(datagram);
    if (kind == DatagramKind::Other) {
        const QList<QByteArray> targets = SsdpProtocol::matchingTargets(device, standardSearchTarget(datagram));
        if (!targets.isEmpty() && !ownAddresses.contains(source))
            answerStandardSearch(source, sourcePort, targets);
        return;
    }
    // This machine never answers its own M-SEARCH nor counts its own NOTIFY.
    if (ownAddresses.contains(source))
        return;

    if (kind == DatagramKind::MSearch) {
        answerMSearch(source, sourcePort);
        return;
    }
    noteInstance(source, datagram);
    if (!waiting) {
        return;
    } else if (source.toIPv4Address() != awaitedPeer) {
        emit otherNotified(source);
    } else if (waiting.exchange(false)) {
        ModuleLogs::ssdpListenerThread.write(LogSystem::MajorMsg, QStringLiteral("receive notify:") + source.toString());
        emit eStopTimer();
        emit ssdpRecieveResult(true);
    }
}

SsdpListenerThread::DatagramKind SsdpListenerThread::datagramKind(const QByteArray &datagram)
{
    const QByteArray text = SsdpProtocol::searchableText(datagram);
    if (!text.contains(SsdpProtocol::deviceTypeName))
        return DatagramKind::Other;
    if (text.contains("M-SEARCH"))
        return DatagramKind::MSearch;
    if (text.contains("NOTIFY * HTTP"))
        return DatagramKind::Notify;
    return DatagramKind::Other;
}

// Only instances on this machine's own links, and bounded like the answers:
// a flood of forged sources makes no more than one signal per source every
// notedMs, and beyond the table's capacity the source noted longest ago
// makes room.
void SsdpListenerThread::noteInstance(const QHostAddress &source, const QByteArray &datagram)
{
    if (addressFacing(source, ownNetworks).isNull())
        return;
    const quint32 key = source.toIPv4Address();
    const std::optional<qint64> since = notedInstances.sinceMs(key);
    if (since && *since < notedMs)
        return;
    notedInstances.note(key);
    emit instanceNotified(source, SsdpProtocol::headerValue(SsdpProtocol::searchableText(datagram), "LOCATION"));
}

QByteArray SsdpListenerThread::standardSearchTarget(const QByteArray &datagram)
{
    const QByteArray text = SsdpProtocol::searchableText(datagram);
    if (!text.startsWith("M-SEARCH * HTTP/1.1\r\n"))
        return QByteArray();
    const QByteArray man = SsdpProtocol::headerValue(text, "MAN");
    if (man != "\"ssdp:discover\"")
        return QByteArray();
    return SsdpProtocol::headerValue(text, "ST");
}

QHostAddress SsdpListenerThread::addressFacing(const QHostAddress &source, const QList<QNetworkAddressEntry> &networks)
{
    for (const QNetworkAddressEntry &network : networks) {
        if (source.isInSubnet(network.ip(), network.prefixLength()))
            return network.ip();
    }
    return QHostAddress();
}

void SsdpListenerThread::answerMSearch(const QHostAddress &source, quint16 sourcePort)
{
    const qint64 now = clock.elapsed();
    const SearchGate::Answer answer = searchGate.decide(source, now);
    if (answer == SearchGate::Answer::None || !sendAnswer(SsdpProtocol::deviceTypeUrn, source, sourcePort))
        return;
    if (answer == SearchGate::Answer::AnswerAndBurst) {
        searchGate.burstStarted(source, now);
        emit aliveSender->eStartSendAlive();
    }
}

// A control point's search starts no NOTIFY burst: the bursts serve checks.
void SsdpListenerThread::answerStandardSearch(const QHostAddress &source, quint16 sourcePort,
                                              const QList<QByteArray> &targets)
{
    for (const QByteArray &target : targets) {
        if (!sendAnswer(target, source, sourcePort))
            return;
    }
}

// False when the answer budget holds it back.
bool SsdpListenerThread::sendAnswer(const QByteArray &target, const QHostAddress &source, quint16 sourcePort)
{
    if (!answerGate.admits(source))
        return false;
    const QByteArray location = device.locationFor(addressFacing(source, ownNetworks));
    const QString sourceText = source.toString();
    if (socket.sendTo(SsdpProtocol::okResponse(device, location, target), source, sourcePort) < 0) {
        answerLines.major(QStringLiteral("response M-Search failed:") + sourceText);
    } else {
        answerLines.major(QStringLiteral("response M-Search success:") + sourceText);
        if (target == SsdpProtocol::deviceTypeUrn)
            emit mSearchAnswered(source);
    }
    return true;
}
