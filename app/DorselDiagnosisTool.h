#ifndef DORSELDIAGNOSISTOOL_H
#define DORSELDIAGNOSISTOOL_H

#include "ProgressWidget.h"
#include "ui_DorselDiagnosisTool.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

// The program's window: the Wi-Fi network's name, this machine's IPv4
// addresses, the peer address entry and the results, with a busy overlay
// while a check runs or a peer measures bandwidth against this machine.
class DorselDiagnosisTool : public QMainWindow
{
    Q_OBJECT

public:
    explicit DorselDiagnosisTool(QWidget *parent = nullptr);
    ~DorselDiagnosisTool() override;

    // True when one list holds an address the other lacks; order and
    // repetitions do not count.
    static bool addressesDiffer(const QStringList &before, const QStringList &now);

    static constexpr int networkCheckIntervalMs = 10000;

public slots:
    void startSendDataToClient(QString ip);
    void stopSendDataToClient();
    void networkChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showProgress(bool show, const QString &text);
    void centreProgress();
    void showAddresses();
    void showWifiInformation();

    Ui::DorselDiagnosisTool ui;
    ProgressWidget progressWidget;
    QTimer networkTimer;
    QStringList localAddresses;
};

#endif
