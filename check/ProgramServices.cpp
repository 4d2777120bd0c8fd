#include "ProgramServices.h"

#include "wire/PeerFacts.h"

#include "NeighbourScan.h"
#include "WifiAir.h"

#include "bandwidth/BandwidthUdpTester.h"
#include "bandwidth/UdpUploadClient.h"
#include "common/DescriptorHeadroom.h"
#include "common/LocalNetwork.h"
#include "reach/IdleLatency.h"
#include "reach/TcpClients.h"
#include "reach/UdpClients.h"
#include "reach/UdpServers.h"
#include "service/TcpServers.h"
#include "ProgramVersion.h"
#include "upnp/DescriptionServer.h"
#include "upnp/DeviceDescription.h"
#include "upnp/MSearchSender.h"
#include "upnp/SsdpListenerThread.h"
#include "upnp/UpnpLogs.h"

ProgramServices::ProgramServices(const ServiceSettings &settings)
{
    startDescriptionServer();
    startListener();
    tcpServers = std::make_unique<TcpServers>();
    tcpServers->setUploadOffered(settings.offersNewerTests);
    udpServers = std::make_unique<UdpServers>();
    tcpClients = std::make_unique<TcpClients>();
    udpClients = std::make_unique<UdpClients>();
    startDiscovery();
    bandwidthUdpTester = std::make_unique<BandwidthUdpTester>();
    udpUploadTester = std::make_unique<UdpUploadClient>();
    idleLatency = std::make_unique<IdleLatency>();
    bandwidthUdpTester->setLengthSeconds(settings.measurementSeconds);
    udpUploadTester->setLengthSeconds(settings.measurementSeconds);

    connect(tcpServers.get(), &TcpServers::startSendingData, this, &ProgramServices::peerMeasurementStarted);
    connect(tcpServers.get(), &TcpServers::stopSendingData, this, &ProgramServices::peerMeasurementEnded);
    connect(tcpServers.get(), &TcpServers::greeted, this,
            [this](const QString &peer, int port) { emit testServed(ServedTest::greeting(peer, port)); });
    connect(tcpServers.get(), &TcpServers::tcpBandwidthTestEnded, this,
            [this](const QString &peer, BandwidthSender::Ending ending, qint64 bytes, qint64 ms) {
                emit testServed(ServedTest::tcpBandwidth(peer, ending, bytes, ms));
            });
    connect(tcpServers.get(), &TcpServers::udpBandwidthTestEnded, this,
            [this](const QString &peer, UdpBandwidthServer::Ending ending, qint64 ms, qint64 bytes) {
                emit testServed(ServedTest::udpBandwidth(peer, ending, ms, bytes));
            });
    connect(tcpServers.get(), &TcpServers::factsTold, this,
            [this](const QString &peer) { emit testServed(ServedTest::factsTold(peer)); });
    if (settings.offersNewerTests)
        tcpServers->setFactsSource([this](const QHostAddress &asker) { return factsFor(asker); });
    connect(tcpServers.get(), &TcpServers::udpUploadTestEnded, this,
            [this](const QString &peer, UdpBandwidthServer::Ending ending, qint64 ms, qint64 bytes) {
                emit testServed(ServedTest::udpUpload(peer, ending, ms, bytes));
            });
    connect(udpServers.get(), &UdpServers::probeAnswered, this,
            [this](const QString &peer) { emit testServed(ServedTest::echo(peer, UdpServers::echoPort)); });
    connect(tcpClients.get(), &TcpClients::connectFinished, this, &CheckComponents::tcpProbeFinished);
    connect(udpClients.get(), &UdpClients::connectFinished, this, &CheckComponents::udpProbeFinished);
    connect(udpUploadTester.get(), &UdpUploadClient::testResult, this, [this](double bitsPerSec) {
        emit uploadFinished(BandwidthResult{BandwidthResult::Outcome::Measured, bitsPerSec, udpUploadTester->figures()});
    });
    connect(udpUploadTester.get(), &UdpUploadClient::testFailed, this, [this] {
        emit uploadFinished(BandwidthResult{BandwidthResult::Outcome::Failed, 0, udpUploadTester->figures()});
    });
    connect(udpUploadTester.get(), &UdpUploadClient::notOffered, this,
            [this] { emit uploadFinished(BandwidthResult{BandwidthResult::Outcome::NotOffered, 0, {}}); });
    connect(idleLatency.get(), &IdleLatency::finished, this,
            [this] { emit idleLatencyFinished(idleLatency->figures()); });
    connect(bandwidthUdpTester.get(), &UdpCheckingEnd::workingLoad, this, &ProgramServices::workingLoad);
    connect(udpUploadTester.get(), &UdpCheckingEnd::workingLoad, this, &ProgramServices::workingLoad);
    connect(bandwidthUdpTester.get(), &BandwidthUdpTester::testResult, this,
            [this](double bitsPerSec) { passOnMeasurement(BandwidthResult::Outcome::Measured, bitsPerSec); });
    connect(bandwidthUdpTester.get(), &BandwidthUdpTester::testFailed, this,
            [this] { passOnMeasurement(BandwidthResult::Outcome::Failed, 0); });
    connect(bandwidthUdpTester.get(), &UdpCheckingEnd::ticked, this, &CheckComponents::measurementTicked);
    connect(udpUploadTester.get(), &UdpCheckingEnd::ticked, this, &CheckComponents::measurementTicked);

    tcpPortsNotListening = tcpServers->startListen();
    // A peer's UDP probe then fails, which is what the check reports.
    if (!udpServers->startListen())
        udpPortsNotListening.append(UdpServers::echoPort);
}

ProgramServices::~ProgramServices()
{
    ssdpListener->stopListen();
    descriptionServer.reset();
    tcpServers->stopListen();
    udpServers->stopListen();
    tcpServers.reset();
    udpServers.reset();
    tcpClients.reset();
    udpClients.reset();
    mSearchSender.reset();
    ssdpListener.reset();
    // A measurement under way would otherwise keep its receive thread
    // running into the end of the process.
    bandwidthUdpTester.reset();
    udpUploadTester.reset();
}

// Before the listener: its answers name the description's port.
void ProgramServices::startDescriptionServer()
{
    device = SsdpDevice::thisMachine(ProgramVersion::text, SsdpDevice::defaultDescriptionPort);
    descriptionServer = std::make_unique<DescriptionServer>(DeviceDescription::document(device));
    if (!descriptionServer->listen(device.descriptionPort)) {
        // Answers then point where they always did; checks go on as before.
        ModuleLogs::ssdpListenerThread.critical(QStringLiteral("Can not listen description port:")
                                                + QString::number(device.descriptionPort));
        device.descriptionPort = 0;
    }
}

void ProgramServices::startListener()
{
    ssdpListener = std::make_unique<SsdpListenerThread>(device);
    // Without room for the thread's event loop, starting it would end the
    // process; the UPnP check then fails instead, and the next network
    // change tries again.
    if (DescriptorHeadroom::available())
        ssdpListener->start();
    else
        ModuleLogs::ssdpListenerThread.major(QStringLiteral("SSDP thread start fail, no descriptor to spare"));
    // Emitted on the listener's own thread.
    connect(ssdpListener.get(), &SsdpListenerThread::ssdpRecieveResult, this, &CheckComponents::notifyFinished,
            Qt::QueuedConnection);
    connect(ssdpListener.get(), &SsdpListenerThread::otherNotified, this, &CheckComponents::otherInstanceAnswered,
            Qt::QueuedConnection);
    connect(ssdpListener.get(), &SsdpListenerThread::mSearchAnswered, this,
            [this](const QHostAddress &source) { noteSearchAnswered(source); }, Qt::QueuedConnection);
    connect(ssdpListener.get(), &SsdpListenerThread::instanceNotified, this, &ProgramServices::instanceSeen,
            Qt::QueuedConnection);
}

void ProgramServices::startDiscovery()
{
    mSearchSender = std::make_unique<MSearchSender>();
    mSearchSender->startSearch(backgroundSearches);
    connect(mSearchSender.get(), &MSearchSender::searchResult, this, &CheckComponents::mSearchFinished);
    connect(mSearchSender.get(), &MSearchSender::otherAnswered, this, &CheckComponents::otherInstanceAnswered);
    connect(mSearchSender.get(), &MSearchSender::instanceAnswered, this, &ProgramServices::instanceSeen);
}

// The outcome goes out with the figures behind it, as one value.
void ProgramServices::passOnMeasurement(BandwidthResult::Outcome outcome, double bitsPerSec)
{
    emit bandwidthFinished(BandwidthResult{outcome, bitsPerSec, bandwidthUdpTester->figures()});
}

void ProgramServices::noteSearchAnswered(const QHostAddress &source)
{
    const quint32 address = source.toIPv4Address();
    if (const auto forgotten = searchesAnswered.note(address))
        surveysAtSearch.remove(*forgotten);
    surveysAtSearch.insert(address, ChannelSurvey::read(WifiFacts::read()));
}

QByteArray ProgramServices::factsFor(const QHostAddress &asker) const
{
    const quint32 address = asker.toIPv4Address();
    const std::optional<qint64> sinceMs = searchesAnswered.sinceMs(address);
    const WifiFacts wifi = WifiFacts::read();
    const ChannelSurvey now = ChannelSurvey::read(wifi);
    // Without a reading at the asker's search no time is measured: the
    // share is unknown, the networks around are told all the same.
    const ChannelSurvey atSearch = surveysAtSearch.value(address, now);
    const WifiAir air = WifiAir::of(wifi, ChannelOccupancy::between(atSearch, now), NeighbourScan::readFor(wifi));
    return PeerFacts::encode(wifi, sinceMs ? std::optional<double>(double(*sinceMs) / 1000) : std::nullopt, air);
}

void ProgramServices::renewUpnp()
{
    ssdpListener->stopListen();
    ssdpListener.reset();
    startListener();
    mSearchSender.reset();
    startDiscovery();
}

void ProgramServices::searchAgain()
{
    if (!mSearchSender->isTestSearching())
        mSearchSender->startSearch(backgroundSearches);
}

QList<QNetworkAddressEntry> ProgramServices::ownNetworks() const
{
    return localIpv4Networks();
}

void ProgramServices::startTestSearch(const QHostAddress &peer)
{
    mSearchSender->startTestSearch(peer);
}

void ProgramServices::startWaitNotify(int seconds, const QHostAddress &peer)
{
    ssdpListener->startWaitNotify(seconds, peer);
}

int ProgramServices::startTcpProbe(const QHostAddress &peer)
{
    return tcpClients->startConnect(peer);
}

void ProgramServices::startUdpProbe(const QHostAddress &peer)
{
    udpClients->startConnect(peer);
}

void ProgramServices::startIdleLatency(const QHostAddress &peer)
{
    idleLatency->start(peer);
}

void ProgramServices::stopIdleLatency()
{
    idleLatency->stop();
}

void ProgramServices::setQuick(bool quick)
{
    bandwidthUdpTester->setQuick(quick);
    udpUploadTester->setQuick(quick);
}

void ProgramServices::startBandwidthTest(const QHostAddress &peer, quint16 port)
{
    bandwidthUdpTester->startTest(peer, port);
}

void ProgramServices::startUploadTest(const QHostAddress &peer, quint16 port)
{
    udpUploadTester->startTest(peer, port);
}

void ProgramServices::stopMeasurement()
{
    bandwidthUdpTester->stopTest();
    udpUploadTester->stopTest();
}

int ProgramServices::measurementSeconds() const
{
    return bandwidthUdpTester->lengthSeconds();
}
