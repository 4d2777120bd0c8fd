#ifndef DORSELDIAGNOSISTOOL_H
#define DORSELDIAGNOSISTOOL_H

#include "CheckDetails.h"
#include "CheckSequence.h"
#include "NetworkWatch.h"
#include "ProgressWidget.h"
#include "ui_DorselDiagnosisTool.h"

#include <QMainWindow>

#include <memory>

class ProgramServices;

// The program's window: the Wi-Fi network's name, this machine's IPv4
// addresses, the peer address entry and the results, with a busy overlay
// while a check runs or a peer measures bandwidth against this machine.
// It owns the program's components and the check sequence, and shows what
// the sequence reports.
class DorselDiagnosisTool : public QMainWindow
{
    Q_OBJECT

public:
    explicit DorselDiagnosisTool(QWidget *parent = nullptr);
    ~DorselDiagnosisTool() override;

    // The picture of a bandwidth grade (a resource path).
    static QString bandwidthPicture(CheckSequence::BandwidthGrade grade);

    const CheckSequence &checkSequence() const { return *sequence; }
    const CheckDetails &checkDetails() const { return details; }

    static constexpr int networkCheckIntervalMs = 10000;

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
    void showCheckReport();
    void renewForNetwork();

private:
    void setUpComponents();
    void showProgress(bool show, const QString &text);
    void centreProgress();
    void showAddresses();
    void showWifiInformation();
    void warn(const QString &text);
    static void setResultText(QLabel *label, const QString &text, bool red);

    Ui::DorselDiagnosisTool ui;
    ProgressWidget progressWidget;
    NetworkWatch networkWatch;
    std::unique_ptr<ProgramServices> services;
    std::unique_ptr<CheckSequence> sequence;
    CheckDetails details;
};

#endif
