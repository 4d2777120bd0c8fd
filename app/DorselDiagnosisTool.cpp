#include "DorselDiagnosisTool.h"

#include "common/LocalNetwork.h"

#include <QSet>

namespace {
const char *const versionText = "1.0.0.6";
}

DorselDiagnosisTool::DorselDiagnosisTool(QWidget *parent)
    : QMainWindow(parent)
    , progressWidget(this)
{
    ui.setupUi(this);
    setWindowTitle(tr("WiFi Test Tool"));
    progressWidget.hide();

    showWifiInformation();
    ui.txVersion->setText(QStringLiteral("V%1").arg(QLatin1String(versionText)));

    localAddresses = localIpv4Strings();
    showAddresses();

    ui.txRemoteIp->setInputMask(QStringLiteral("000.000.000.000"));

    networkTimer.setInterval(networkCheckIntervalMs);
    connect(&networkTimer, &QTimer::timeout, this, &DorselDiagnosisTool::networkChanged);
    networkTimer.start();
}

DorselDiagnosisTool::~DorselDiagnosisTool()
{
    networkTimer.stop();
}

bool DorselDiagnosisTool::addressesDiffer(const QStringList &before, const QStringList &now)
{
    return QSet<QString>(before.begin(), before.end()) != QSet<QString>(now.begin(), now.end());
}

void DorselDiagnosisTool::showProgress(bool show, const QString &text)
{
    if (show) {
        progressWidget.raise();
        progressWidget.setText(text);
        centreProgress();
        progressWidget.show();
    } else {
        progressWidget.hide();
    }
    ui.btnStart->setEnabled(!show);
    ui.txRemoteIp->setEnabled(!show);
}

void DorselDiagnosisTool::centreProgress()
{
    // (size - 1) / 2 on both sides, truncated toward zero.
    const int x = (width() - 1) / 2 - (progressWidget.width() - 1) / 2;
    const int y = (height() - 1) / 2 - (progressWidget.height() - 1) / 2;
    progressWidget.move(x, y);
}

void DorselDiagnosisTool::resizeEvent(QResizeEvent *)
{
    centreProgress();
}

void DorselDiagnosisTool::showAddresses()
{
    ui.txCurIp->setText(localAddresses.join(QLatin1Char('\n')));
}

void DorselDiagnosisTool::showWifiInformation()
{
    const QString ssid = currentWifiSsid();
    ui.txWifiInformation->setText(ssid.isEmpty() ? tr("Can not detect Wi-Fi information") : ssid);
}

void DorselDiagnosisTool::startSendDataToClient(QString ip)
{
    showProgress(true, QStringLiteral("Testing bandwidth width ") + ip + QStringLiteral(" ..."));
}

void DorselDiagnosisTool::stopSendDataToClient()
{
    showProgress(false, QString());
}

void DorselDiagnosisTool::networkChanged()
{
    const QStringList current = localIpv4Strings();
    if (!addressesDiffer(localAddresses, current))
        return;
    localAddresses = current;
    showAddresses();
    showWifiInformation();
}
