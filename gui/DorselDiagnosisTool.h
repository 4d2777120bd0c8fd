#ifndef DORSELDIAGNOSISTOOL_H
#define DORSELDIAGNOSISTOOL_H

#include "CheckDetails.h"
#include "check/CheckSession.h"
#include "MeasurementChart.h"
#include "PastChecks.h"
#include "check/PeerDiscovery.h"
#include "report/BandwidthGrade.h"
#include "ProgressWidget.h"
#include "VerdictLine.h"
#include "ui_DorselDiagnosisTool.h"

#include <QComboBox>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>

// The program's window: the Wi-Fi network's name, this machine's IPv4
// addresses, the peer address entry and the results, with a busy strip
// under the address while a check runs (what runs, for how long still, the
// live rate, and Stop) or while a peer measures bandwidth against this
// machine. A view of its check session: it starts checks through it and
// shows what the session and its sequence report.
class DorselDiagnosisTool : public QMainWindow
{
    Q_OBJECT

public:
    explicit DorselDiagnosisTool(const ServiceSettings &settings = {}, QWidget *parent = nullptr);
    ~DorselDiagnosisTool() override;

    // The picture of a bandwidth grade (a resource path).
    static QString bandwidthPicture(BandwidthGrade::Level grade);

    // The busy strip's details: the UPnP wait's seconds left, and a second
    // of a measurement.
    static QString upnpDetail(int secondsLeft);
    static QString measuringDetail(CheckSequence::Direction direction, int seconds, int lengthSeconds,
                                   double bitsPerSecond);
    // What the window says of a check's length, with measurements of
    // `measurementSeconds` each way.
    static QString durationText(int measurementSeconds);

    const CheckSequence &checkSequence() const { return session.sequence(); }
    const CheckDetails &checkDetails() const { return details; }
    const VerdictLine &verdict() const { return verdictLine; }
    const MeasurementChart &measurementChart() const { return chart; }
    const PastChecks &pastChecks() const { return past; }
    const PeerDiscovery &peers() const { return peersFound; }

    // How often the peers found are asked whether they still run, and how
    // long one may be silent before it leaves the list.
    static constexpr int peerRefreshMs = 30000;
    static constexpr int peerSilenceMs = 75000;
    // A report is written as a few files in a row: the list is read again
    // once they have settled.
    static constexpr int pastChecksSettleMs = 500;

public slots:
    void connectToServer();
    void startSendDataToClient(QString ip);
    void stopSendDataToClient();
    void networkChanged();
    // Stop: ends the running check as an interruption does.
    void stopCheck();

private slots:
    void showStage(CheckSequence::Stage stage);
    void showUpnpResult(bool mSearchReceived, bool notifyReceived);
    void warnTcpProbeRefused();
    void showPortResult(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts);
    void showBandwidth(double bitsPerSec);
    void showBandwidthFailed();
    void showNoBandwidthPort();
    void showNetworkChanged();
    void showUploadStarted();
    void showMeasuring(CheckSequence::Direction direction, int seconds, int lengthSeconds, double bitsPerSecond);
    void showUpnpCountdown();
    void hideProgress();
    void showCheckReport(const CheckReport &report);
    void showListening();
    void showNetwork();
    void showPeersFound();
    void choosePeerFound(int index);
    void showAddressVerdict();
    void refreshPeersFound();

private:
    void connectSession();
    void placeResultsInScroll();
    void showProgress(bool show, const QString &text);
    // The strip for this machine's own check, at the stage it is in.
    void showOwnCheckProgress();
    void enableEntry();
    void showAddresses();
    void showWifiInformation();
    void showHistory();
    void warn(const QString &text);
    static void setResultText(QLabel *label, const QString &text, bool red);

    Ui::DorselDiagnosisTool ui;
    ProgressWidget progressWidget;
    CheckSession session;
    // Why the typed address cannot be checked, or how long a check takes.
    QLabel addressHint;
    bool addressAccepted = false;
    bool busy = false;
    // The results, the chart and the past checks scroll under the address
    // and the busy strip, so that the window fits a small screen.
    QScrollArea resultsScroll;
    VerdictLine verdictLine;
    CheckDetails details;
    // Under the results, in place of the picture once there is something
    // to show: the last check's chart, when it has one, and the earlier
    // checks.
    QTabWidget history;
    MeasurementChart chart;
    PastChecks past;
    QFileSystemWatcher reportFolderWatch;
    QTimer pastChecksSettle;
    // The other instances found, offered beside the address field.
    PeerDiscovery peersFound;
    QComboBox peerChoice;
    QTimer peerRefresh;
    // Counts down the UPnP wait in the busy strip.
    QTimer upnpCountdown;
    // The strip's details of this machine's own check, kept while a peer's
    // measurement takes the strip.
    QString ownDetail;
};

#endif
