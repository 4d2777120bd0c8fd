#ifndef PROGRAMSERVICES_H
#define PROGRAMSERVICES_H

#include "CheckComponents.h"
#include "ServedTest.h"
#include "ServiceSettings.h"
#include "common/RecentSources.h"

#include "ChannelSurvey.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

#include "upnp/SsdpDevice.h"

class BandwidthUdpTester;
class DescriptionServer;
class IdleLatency;
class UdpUploadClient;
class MSearchSender;
class SsdpListenerThread;
class TcpClients;
class TcpServers;
class UdpClients;
class UdpServers;

// Every network component of one program instance, from construction to
// teardown: the services a peer checks against (TCP test service with its
// UDP bandwidth server, UDP echo, SSDP listener and responder) run from
// construction on; the clients run this machine's own checks for a
// CheckSequence. Knows no widget.
class ProgramServices : public CheckComponents
{
    Q_OBJECT

public:
    explicit ProgramServices(const ServiceSettings &settings = {});
    // Stops the services and the listener thread, then deletes everything,
    // a measurement under way included.
    ~ProgramServices() override;

    // The TCP test ports and the UDP echo port, when they could not be
    // listened on at construction.
    QList<int> unlistenedTcpPorts() const { return tcpPortsNotListening; }
    // How long each direction's measurement lasts.
    int measurementSeconds() const;
    QList<int> unlistenedUdpPorts() const { return udpPortsNotListening; }
    // The device description's TCP port; 0 when it could not be listened on.
    quint16 descriptionPort() const { return device.descriptionPort; }

    // After a change of this machine's addresses: a new SSDP listener and a
    // new M-SEARCH client, joined and bound on the addresses as they are now.
    // Results the replaced ones owed never come.
    void renewUpnp();
    // A background search now, unless a check's search runs.
    void searchAgain();

    QList<QNetworkAddressEntry> ownNetworks() const override;
    void startTestSearch(const QHostAddress &peer) override;
    void startWaitNotify(int seconds, const QHostAddress &peer) override;
    int startTcpProbe(const QHostAddress &peer) override;
    void startUdpProbe(const QHostAddress &peer) override;
    void startIdleLatency(const QHostAddress &peer) override;
    void stopIdleLatency() override;
    void setQuick(bool quick) override;
    void startBandwidthTest(const QHostAddress &peer, quint16 port) override;
    void startUploadTest(const QHostAddress &peer, quint16 port) override;
    void stopMeasurement() override;

    // One background M-SEARCH at start and after each renewal.
    static constexpr int backgroundSearches = 1;

signals:
    // A peer began or ended a bandwidth measurement against this machine.
    void peerMeasurementStarted(QString ip);
    void peerMeasurementEnded();
    // A test a peer ran on the services ended (or was turned away).
    void testServed(const ServedTest &test);
    // Another instance answered a search or announced itself; `location`
    // is its description's URL as it gave it.
    void instanceSeen(QHostAddress address, QByteArray location);
    // The measurement under way holds its sender above the link's rate
    // (true), or no longer: the round trips meanwhile are those of the
    // link at work.
    void workingLoad(bool held);

private:
    void startDescriptionServer();
    void startListener();
    void startDiscovery();
    void passOnMeasurement(BandwidthResult::Outcome outcome, double bitsPerSec);
    // A check begins with its search: the channel's survey read as it was
    // answered starts the share of the time it was busy that the answer
    // to the check's facts question tells.
    void noteSearchAnswered(const QHostAddress &source);
    // What this machine tells `asker` of itself (PeerFacts).
    QByteArray factsFor(const QHostAddress &asker) const;

    SsdpDevice device;
    std::unique_ptr<DescriptionServer> descriptionServer;
    std::unique_ptr<SsdpListenerThread> ssdpListener;
    std::unique_ptr<TcpServers> tcpServers;
    std::unique_ptr<UdpServers> udpServers;
    std::unique_ptr<TcpClients> tcpClients;
    std::unique_ptr<UdpClients> udpClients;
    std::unique_ptr<MSearchSender> mSearchSender;
    std::unique_ptr<BandwidthUdpTester> bandwidthUdpTester;
    std::unique_ptr<UdpUploadClient> udpUploadTester;
    std::unique_ptr<IdleLatency> idleLatency;
    QList<int> tcpPortsNotListening;
    QList<int> udpPortsNotListening;
    // The sources whose M-SEARCH the listener answered, and the survey of
    // this machine's channel as each was answered.
    RecentSources searchesAnswered;
    QHash<quint32, ChannelSurvey> surveysAtSearch;
};

#endif
