#ifndef CHECKSESSION_H
#define CHECKSESSION_H

#include "PeerFactsQuery.h"
#include "report/CheckReport.h"
#include "CheckSequence.h"
#include "NetworkWatch.h"
#include "TestPortHolder.h"
#include "ProgramServices.h"
#include "reach/LatencyProbe.h"

#include "ChannelSurvey.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// One program instance's checks, whatever shows them: the services peers
// test against, the check sequence behind Start or --check, and the watch
// on this machine's addresses. It renews the UPnP components when the
// addresses change and, when a check ends, composes its report, writes it
// beside the log files and hands it on. The window and the terminal are
// views of it: they show what it reports and start checks through it.
class CheckSession : public QObject
{
    Q_OBJECT

public:
    // Reports go to `reportFolder` (ending in '/'); the services run as
    // `settings` say.
    explicit CheckSession(const QString &reportFolder, const ServiceSettings &settings = {},
                          QObject *parent = nullptr);

    CheckSequence &sequence() { return checks; }
    const CheckSequence &sequence() const { return checks; }
    // This machine's IPv4 addresses as last seen.
    QStringList addresses() const { return watch.addresses(); }
    QString reportFolder() const { return folder; }

    // One line for each TCP test port that could not be listened on
    // ("Can not listen TCP port:8557"); empty when all listen.
    QStringList listeningFailures() const;
    // What to tell of the ports that could not be listened on, once
    // listeningDecided() has come: when an instance of this program already
    // running here holds them, the one line that says it serves the peer's
    // tests all the same; otherwise listeningFailures().
    QStringList listeningLines() const;
    bool servedByOtherInstance() const { return portHolder.holder() == TestPortHolder::Holder::ThisProgram; }
    // The service ports that could not be listened on, TCP and UDP.
    QList<int> unlistenedTcpPorts() const { return services.unlistenedTcpPorts(); }
    int measurementSeconds() const { return services.measurementSeconds(); }
    QList<int> unlistenedUdpPorts() const { return services.unlistenedUdpPorts(); }
    quint16 descriptionPort() const { return services.descriptionPort(); }

    // Stops a running check as interrupted and reports it (reportReady());
    // false when no check ran.
    bool interruptCheck();

    // The watch's check, as its timer does it.
    void checkNetwork() { watch.check(); }

    // Draws each report's chart beside it; a view that can draw hands its
    // writer in (the window, and the terminal when it draws off the
    // screen). Without one, reports name no chart.
    void setChartWriter(const CheckReport::ChartWriter &writer) { chartWriter = writer; }

    // Looks for the other instances on this machine's networks again
    // (instanceSeen() tells of each).
    void searchAgain() { services.searchAgain(); }

signals:
    // Who holds the test ports this instance could not listen on is known
    // (listeningLines()); never when it listens on all of them.
    void listeningDecided();
    // This machine's addresses changed; the UPnP components are renewed and
    // a check waiting for them has stopped.
    void networkChanged(QStringList addresses);
    // A peer began or ended a bandwidth measurement against this machine.
    void peerMeasurementStarted(QString ip);
    void peerMeasurementEnded();
    // A test a peer ran on this machine's services ended.
    void testServed(const ServedTest &test);
    // Another instance on this machine's networks, and its description's URL.
    void instanceSeen(QHostAddress address, QByteArray location);
    // A check ended (or stopped) and its report was written to
    // reportFolder(); `writeError` says why not, when it was not.
    void reportReady(const CheckReport &report, bool written, const QString &writeError);

private slots:
    void renewForNetwork(const QStringList &addresses);
    void reportCheck();
    void noteStage(CheckSequence::Stage stage);
    void noteWorkingLoad(bool held);

private:
    QString folder;
    ProgramServices services;
    CheckSequence checks;
    NetworkWatch watch;
    TestPortHolder portHolder;
    // Round trips through the peer's echo under the download's load, then
    // under the upload's (the idle ones are the sequence's); each phase's
    // figures go into `running` when it ends.
    enum class LatencyPhase { None, Download, Upload };
    void startLatencyPhase(LatencyPhase next, int perSecond);
    void endLatencyPhase();
    LatencyFigures loadedFigures() const;

    // What the session gathers for the running check beside its sequence
    // (the radio at the start, the round trips, the peer's facts): made
    // anew as a whole when a check starts, so that nothing of an earlier
    // check can be reported as this one's.
    CheckReport running;
    LatencyProbe latency;
    LatencyPhase latencyPhase = LatencyPhase::None;
    // When the phase's working load began and ended, on the probe's clock;
    // -1 until it did.
    double loadFromMs = -1;
    double loadToMs = -1;
    // The peer's own facts, asked for once the UPnP stage has ended, so
    // that the peer can tell whether this check's search reached it.
    PeerFactsQuery factsQuery;
    // The air around this machine's link is read as the measurement
    // begins (or as a check ends that never reached it), with the share
    // of the time its channel was busy since the check began: the
    // measurement fills the channel itself. The survey read at the start
    // waits here until then.
    void readAir();
    std::optional<ChannelSurvey> surveyAtStart;
    CheckReport::ChartWriter chartWriter;
};

#endif
