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
#include <QMainWindow>
#include <QTabWidget>

// The program's window: the Wi-Fi network's name, this machine's IPv4
// addresses, the peer address entry and the results, with a busy overlay
// while a check runs or a peer measures bandwidth against this machine.
// A view of its check session: it starts checks through it and shows what
// the session and its sequence report.
class DorselDiagnosisTool : public QMainWindow
{
    Q_OBJECT

public:
    explicit DorselDiagnosisTool(QWidget *parent = nullptr);
    ~DorselDiagnosisTool() override;

    // The picture of a bandwidth grade (a resource path).
    static QString bandwidthPicture(BandwidthGrade::Level grade);

    const CheckSequence &checkSequence() const { return session.sequence(); }
    const CheckDetails &checkDetails() const { return details; }
    const VerdictLine &verdict() const { return verdictLine; }
    const MeasurementChart &measurementChart() const { return chart; }
    const PastChecks &pastChecks() const { return past; }

public slots:
    void connectToServer();
    void startSendDataToClient(QString ip);
    void stopSendDataToClient();
    void networkChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void showStage(CheckSequence::Stage stage);
    void showUpnpResult(bool mSearchReceived, bool notifyReceived);
    void warnTcpProbeRefused();
    void showPortResult(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts);
    void showBandwidth(double bitsPerSec);
    void showBandwidthFailed();
    void showNoBandwidthPort();
    void showNetworkChanged();
    void hideProgress();
    void showCheckReport(const CheckReport &report);
    void showNetwork();
    void showPeersFound();
    void choosePeerFound(int index);

private:
    void connectSession();
    void showProgress(bool show, const QString &text);
    void centreProgress();
    void showAddresses();
    void showWifiInformation();
    void showHistory();
    void warn(const QString &text);
    static void setResultText(QLabel *label, const QString &text, bool red);

    Ui::DorselDiagnosisTool ui;
    ProgressWidget progressWidget;
    CheckSession session;
    VerdictLine verdictLine;
    CheckDetails details;
    // Under the results, in place of the picture once there is something
    // to show: the last check's chart, when it has one, and the earlier
    // checks.
    QTabWidget history;
    MeasurementChart chart;
    PastChecks past;
    // The other instances found, offered beside the address field.
    PeerDiscovery peersFound;
    QComboBox peerChoice;
};

#endif
