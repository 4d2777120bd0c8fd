#include "DorselDiagnosisTool.h"

#include "AddressCursor.h"
#include "report/LogFolder.h"
#include "ProgramVersion.h"
#include "common/LocalNetwork.h"

#include <QMessageBox>

namespace {
// The data of the "Search again" entry; the instances' entries hold their
// addresses.
const char searchAgainItem[] = "search-again";
}

DorselDiagnosisTool::DorselDiagnosisTool(QWidget *parent)
    : QMainWindow(parent)
    , progressWidget(this)
    , session(LogFolder::documentsLogPath())
{
    ui.setupUi(this);
    // The verdict first, over the result cells; the details under them.
    ui.verticalLayout->insertWidget(ui.verticalLayout->indexOf(ui.widget), &verdictLine);
    ui.verticalLayout->addWidget(&details);
    history.setObjectName(QStringLiteral("tabsHistory"));
    history.addTab(&past, tr("Past checks"));
    // In the picture's room, so that the window keeps its size.
    history.setMinimumHeight(ui.aniTesting->maximumHeight());
    ui.verticalLayout_2->addWidget(&history, 1);
    chart.hide();
    past.load(session.reportFolder());
    showHistory();
    setWindowTitle(tr("WiFi Test Tool"));
    progressWidget.hide();

    showWifiInformation();
    ui.txVersion->setText(QStringLiteral("V%1").arg(QLatin1String(ProgramVersion::text)));

    showAddresses();

    ui.txRemoteIp->setInputMask(QStringLiteral("000.000.000.000"));
    new AddressCursor(ui.txRemoteIp);
    peerChoice.setObjectName(QStringLiteral("cbPeersFound"));
    peerChoice.setToolTip(tr("Peers found on this network: choose one to fill in its address"));
    ui.gridLayout_2->addWidget(&peerChoice, 1, 2);
    showPeersFound();

    session.setChartWriter(&MeasurementChart::writePng);
    connectSession();
    const QStringList unlistened = session.listeningFailures();
    if (!unlistened.isEmpty())
        setResultText(ui.txPortResult, unlistened.join(QLatin1Char('\n')), true);
}

// Closed (or the program asked to end) mid-check: the check's report is
// still written, marked interrupted.
DorselDiagnosisTool::~DorselDiagnosisTool()
{
    session.interruptCheck();
}

void DorselDiagnosisTool::connectSession()
{
    connect(ui.btnStart, &QPushButton::clicked, this, &DorselDiagnosisTool::connectToServer);
    connect(&session, &CheckSession::networkChanged, this, &DorselDiagnosisTool::showNetwork);
    connect(&session, &CheckSession::peerMeasurementStarted, this, &DorselDiagnosisTool::startSendDataToClient);
    connect(&session, &CheckSession::peerMeasurementEnded, this, &DorselDiagnosisTool::stopSendDataToClient);
    connect(&session, &CheckSession::reportReady, this, &DorselDiagnosisTool::showCheckReport);
    connect(&session, &CheckSession::instanceSeen, &peersFound, &PeerDiscovery::note);
    connect(&peersFound, &PeerDiscovery::changed, this, &DorselDiagnosisTool::showPeersFound);
    connect(&peerChoice, qOverload<int>(&QComboBox::activated), this, &DorselDiagnosisTool::choosePeerFound);

    CheckSequence *check = &session.sequence();
    connect(check, &CheckSequence::stageStarted, this, &DorselDiagnosisTool::showStage);
    connect(check, &CheckSequence::upnpResult, this, &DorselDiagnosisTool::showUpnpResult);
    connect(check, &CheckSequence::tcpProbeRefused, this, &DorselDiagnosisTool::warnTcpProbeRefused);
    connect(check, &CheckSequence::portResult, this, &DorselDiagnosisTool::showPortResult);
    connect(check, &CheckSequence::bandwidthMeasured, this, &DorselDiagnosisTool::showBandwidth);
    connect(check, &CheckSequence::bandwidthTestFailed, this, &DorselDiagnosisTool::showBandwidthFailed);
    connect(check, &CheckSequence::noBandwidthPort, this, &DorselDiagnosisTool::showNoBandwidthPort);
    connect(check, &CheckSequence::stoppedByNetworkChange, this, &DorselDiagnosisTool::showNetworkChanged);
    connect(check, &CheckSequence::finished, this, &DorselDiagnosisTool::hideProgress);
}

QString DorselDiagnosisTool::bandwidthPicture(BandwidthGrade::Level grade)
{
    switch (grade) {
    case BandwidthGrade::Level::Green:
        return QStringLiteral(":/new/prefix1/images/bandwidth_green.png");
    case BandwidthGrade::Level::Yellow:
        return QStringLiteral(":/new/prefix1/images/bandwidth_yello.png");
    case BandwidthGrade::Level::Red:
        break;
    }
    return QStringLiteral(":/new/prefix1/images/bandwidth_red.png");
}

void DorselDiagnosisTool::setResultText(QLabel *label, const QString &text, bool red)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, red ? Qt::red : Qt::black);
    label->setPalette(palette);
    label->setText(text);
}

void DorselDiagnosisTool::warn(const QString &text)
{
    QMessageBox::warning(this, QString(), text);
}

void DorselDiagnosisTool::connectToServer()
{
    const PeerAddress::Refusal refusal = session.sequence().start(ui.txRemoteIp->text());
    if (refusal != PeerAddress::Refusal::None)
        warn(PeerAddress::refusalText(refusal));
}

void DorselDiagnosisTool::showStage(CheckSequence::Stage stage)
{
    switch (stage) {
    case CheckSequence::Stage::Upnp:
        // The previous check's verdict, figures and diagnosis belong to it
        // alone.
        verdictLine.clear();
        details.clear();
        history.removeTab(history.indexOf(&chart));
        chart.clear();
        showHistory();
        showProgress(true, tr("UPnP check..."));
        setResultText(ui.txPortResult, tr("Waiting..."), false);
        ui.txBandwidthResult->setPixmap(QPixmap());
        setResultText(ui.txBandwidthResult, tr("Waiting..."), false);
        setResultText(ui.txUpnpResult, tr("Waiting..."), false);
        break;
    case CheckSequence::Stage::Port:
        showProgress(true, tr("Port check..."));
        break;
    case CheckSequence::Stage::Bandwidth:
        showProgress(true, tr("Bandwidth check..."));
        break;
    case CheckSequence::Stage::Idle:
    case CheckSequence::Stage::Stopped:
        break;
    }
}

void DorselDiagnosisTool::showUpnpResult(bool mSearchReceived, bool notifyReceived)
{
    if (mSearchReceived && notifyReceived) {
        setResultText(ui.txUpnpResult, tr("Passed"), false);
        return;
    }
    QStringList lines;
    if (!mSearchReceived)
        lines.append(tr("Can not receive M-Search reply"));
    if (!notifyReceived)
        lines.append(tr("Can not receive multicast"));
    setResultText(ui.txUpnpResult, lines.join(QLatin1Char('\n')), true);
}

void DorselDiagnosisTool::warnTcpProbeRefused()
{
    // Modal: results arriving meanwhile are still handled, and the check
    // goes on once the box is closed.
    warn(QStringLiteral("Last TCP connection not finished!"));
}

void DorselDiagnosisTool::showPortResult(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts)
{
    if (tcpFailedPorts.isEmpty() && udpFailedPorts.isEmpty()) {
        setResultText(ui.txPortResult, tr("Passed"), false);
        return;
    }
    QStringList lines;
    for (int port : tcpFailedPorts)
        lines.append(tr("TCP port:") + QString::number(port) + QStringLiteral(" connect failed"));
    for (int port : udpFailedPorts)
        lines.append(tr("UDP port:") + QString::number(port) + QStringLiteral(" connect failed"));
    setResultText(ui.txPortResult, lines.join(QLatin1Char('\n')), true);
}

void DorselDiagnosisTool::showBandwidth(double bitsPerSec)
{
    ui.txBandwidthResult->setPixmap(QPixmap(bandwidthPicture(BandwidthGrade::of(bitsPerSec))));
}

void DorselDiagnosisTool::showBandwidthFailed()
{
    setResultText(ui.txBandwidthResult, tr("Test bandwidth failed!") + QLatin1Char('\n') + tr("please test again!"), true);
}

void DorselDiagnosisTool::showNoBandwidthPort()
{
    setResultText(ui.txBandwidthResult, tr("failed, no port can test!"), true);
}

void DorselDiagnosisTool::showNetworkChanged()
{
    const QString text = tr("Network changed!");
    setResultText(ui.txUpnpResult, text, true);
    setResultText(ui.txBandwidthResult, text, true);
    setResultText(ui.txPortResult, text, true);
    showProgress(false, QString());
}

void DorselDiagnosisTool::hideProgress()
{
    showProgress(false, QString());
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
    ui.txCurIp->setText(session.addresses().join(QLatin1Char('\n')));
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

// The watch's tick: showNetwork() follows when the addresses changed.
void DorselDiagnosisTool::networkChanged()
{
    session.checkNetwork();
}

void DorselDiagnosisTool::showNetwork()
{
    showAddresses();
    showWifiInformation();
    // The renewed search finds the instances of the new networks.
    peersFound.clear();
}

// A heading that counts the instances, one entry each, and the search.
void DorselDiagnosisTool::showPeersFound()
{
    const QList<PeerDiscovery::Instance> instances = peersFound.instances();
    peerChoice.clear();
    peerChoice.addItem(instances.isEmpty() ? tr("No peer found yet") : tr("Peers found: %1").arg(instances.size()));
    for (const PeerDiscovery::Instance &instance : instances) {
        const QString address = instance.address.toString();
        const QString label = instance.hostName.isEmpty() ? address : tr("%1 (%2)").arg(address, instance.hostName);
        peerChoice.addItem(label, address);
    }
    peerChoice.insertSeparator(peerChoice.count());
    peerChoice.addItem(tr("Search again"), searchAgainItem);
}

void DorselDiagnosisTool::choosePeerFound(int index)
{
    const QString chosen = peerChoice.itemData(index).toString();
    peerChoice.setCurrentIndex(0);
    if (chosen == QLatin1String(searchAgainItem)) {
        peersFound.clear();
        session.searchAgain();
    } else if (!chosen.isEmpty()) {
        ui.txRemoteIp->setText(chosen);
    }
}

void DorselDiagnosisTool::showCheckReport(const CheckReport &report)
{
    verdictLine.showVerdict(Verdict::of(report));
    details.showReport(report, session.reportFolder());
    past.load(session.reportFolder());
    if (chart.showReport(report)) {
        history.insertTab(0, &chart, tr("Measurement"));
        history.setCurrentWidget(&chart);
    }
    showHistory();
}

// The picture until there is a chart or a past check to show instead.
void DorselDiagnosisTool::showHistory()
{
    const bool any = history.indexOf(&chart) >= 0 || !past.reports().isEmpty();
    // The one that goes first, so that the window never grows for both.
    if (any) {
        ui.aniTesting->hide();
        history.show();
    } else {
        history.hide();
        ui.aniTesting->show();
    }
}
