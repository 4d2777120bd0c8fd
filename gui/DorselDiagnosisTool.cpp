#include "DorselDiagnosisTool.h"

#include "report/LogFolder.h"
#include "report/ReportTerms.h"
#include "ProgramVersion.h"
#include "common/LocalNetwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The data of the "Search again" entry; the instances' entries hold their
// addresses.
const char searchAgainItem[] = "search-again";
// Where the window opens, when the screen has room: the results and the
// chart readable without scrolling much.
const QSize preferredSize(660, 700);
// The past checks and the chart: tall enough for the chart's two plots.
const int historyMinimumHeight = 320;
}

DorselDiagnosisTool::DorselDiagnosisTool(const ServiceSettings &settings, QWidget *parent)
    : QMainWindow(parent)
    , progressWidget(this)
    , session(LogFolder::documentsLogPath(), settings)
{
    ui.setupUi(this);
    // The verdict first, over the result cells; the details under them.
    ui.verticalLayout->insertWidget(ui.verticalLayout->indexOf(ui.widget), &verdictLine);
    ui.verticalLayout->addWidget(&details);
    history.setObjectName(QStringLiteral("tabsHistory"));
    history.addTab(&past, tr("Past checks"));
    history.setMinimumHeight(historyMinimumHeight);
    placeResultsInScroll();
    chart.hide();
    past.load(session.reportFolder());
    showHistory();
    setWindowTitle(tr("WiFi Test Tool"));
    progressWidget.hide();

    showWifiInformation();
    ui.txVersion->setText(QStringLiteral("V%1").arg(QLatin1String(ProgramVersion::text)));

    showAddresses();

    // A plain address: whatever is typed is read as the check reads it, and
    // the hint under the field says why it cannot be checked.
    ui.txRemoteIp->setPlaceholderText(tr("e.g. 192.168.1.20"));
    ui.txRemoteIp->setMaxLength(64);
    addressHint.setObjectName(QStringLiteral("txAddressHint"));
    addressHint.setWordWrap(true);
    ui.gridLayout_2->addWidget(&addressHint, 2, 1, 1, 2);
    peerChoice.setObjectName(QStringLiteral("cbPeersFound"));
    peerChoice.setToolTip(tr("Peers found on this network: choose one to fill in its address"));
    ui.gridLayout_2->addWidget(&peerChoice, 1, 2);
    showPeersFound();

    session.setChartWriter(&MeasurementChart::writePng);
    connectSession();
    showAddressVerdict();

    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize() : preferredSize;
    resize(preferredSize.boundedTo(screen));
}

// Closed (or the program asked to end) mid-check: the check's report is
// still written, marked interrupted.
DorselDiagnosisTool::~DorselDiagnosisTool()
{
    session.interruptCheck();
}

void DorselDiagnosisTool::placeResultsInScroll()
{
    auto *results = new QWidget;
    results->setObjectName(QStringLiteral("resultsArea"));
    auto *layout = new QVBoxLayout(results);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui.verticalLayout_2->spacing());
    for (QWidget *moved : {static_cast<QWidget *>(ui.aniTesting), static_cast<QWidget *>(ui.widget_4)}) {
        ui.verticalLayout_2->removeWidget(moved);
        layout->addWidget(moved);
    }
    layout->addWidget(&history, 1);
    resultsScroll.setObjectName(QStringLiteral("resultsScroll"));
    resultsScroll.setFrameShape(QFrame::NoFrame);
    resultsScroll.setWidgetResizable(true);
    resultsScroll.setWidget(results);
    // The busy strip under the address, the results under it.
    const int afterEntry = ui.verticalLayout_2->indexOf(ui.widget_3) + 1;
    ui.verticalLayout_2->insertWidget(afterEntry, &progressWidget);
    ui.verticalLayout_2->insertWidget(afterEntry + 1, &resultsScroll, 1);
}

void DorselDiagnosisTool::connectSession()
{
    connect(ui.btnStart, &QPushButton::clicked, this, &DorselDiagnosisTool::connectToServer);
    connect(ui.txRemoteIp, &QLineEdit::returnPressed, this, &DorselDiagnosisTool::connectToServer);
    connect(ui.txRemoteIp, &QLineEdit::textChanged, this, &DorselDiagnosisTool::showAddressVerdict);
    connect(&progressWidget, &ProgressWidget::stopRequested, this, &DorselDiagnosisTool::stopCheck);
    connect(&session, &CheckSession::networkChanged, this, &DorselDiagnosisTool::showNetwork);
    connect(&session, &CheckSession::peerMeasurementStarted, this, &DorselDiagnosisTool::startSendDataToClient);
    connect(&session, &CheckSession::peerMeasurementEnded, this, &DorselDiagnosisTool::stopSendDataToClient);
    connect(&session, &CheckSession::reportReady, this, &DorselDiagnosisTool::showCheckReport);
    connect(&session, &CheckSession::listeningDecided, this, &DorselDiagnosisTool::showListening);
    connect(&session, &CheckSession::instanceSeen, &peersFound, &PeerDiscovery::note);
    connect(&peersFound, &PeerDiscovery::changed, this, &DorselDiagnosisTool::showPeersFound);
    connect(&peerChoice, qOverload<int>(&QComboBox::activated), this, &DorselDiagnosisTool::choosePeerFound);
    peerRefresh.setInterval(peerRefreshMs);
    connect(&peerRefresh, &QTimer::timeout, this, &DorselDiagnosisTool::refreshPeersFound);
    peerRefresh.start();
    upnpCountdown.setInterval(1000);
    connect(&upnpCountdown, &QTimer::timeout, this, &DorselDiagnosisTool::showUpnpCountdown);

    // A check run from the terminal, or by another window, shows up too.
    pastChecksSettle.setSingleShot(true);
    pastChecksSettle.setInterval(pastChecksSettleMs);
    connect(&pastChecksSettle, &QTimer::timeout, this, [this] {
        past.load(session.reportFolder());
        showHistory();
    });
    connect(&reportFolderWatch, &QFileSystemWatcher::directoryChanged, &pastChecksSettle, qOverload<>(&QTimer::start));
    if (QDir(session.reportFolder()).exists())
        reportFolderWatch.addPath(session.reportFolder());

    CheckSequence *check = &session.sequence();
    connect(check, &CheckSequence::stageStarted, this, &DorselDiagnosisTool::showStage);
    connect(check, &CheckSequence::upnpResult, this, &DorselDiagnosisTool::showUpnpResult);
    connect(check, &CheckSequence::tcpProbeRefused, this, &DorselDiagnosisTool::warnTcpProbeRefused);
    connect(check, &CheckSequence::portResult, this, &DorselDiagnosisTool::showPortResult);
    connect(check, &CheckSequence::bandwidthMeasured, this, &DorselDiagnosisTool::showBandwidth);
    connect(check, &CheckSequence::bandwidthTestFailed, this, &DorselDiagnosisTool::showBandwidthFailed);
    connect(check, &CheckSequence::uploadStarted, this, &DorselDiagnosisTool::showUploadStarted);
    connect(check, &CheckSequence::measurementTicked, this, &DorselDiagnosisTool::showMeasuring);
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

QString DorselDiagnosisTool::upnpDetail(int secondsLeft)
{
    return tr("Searching for the peer and waiting for its announcements: at most %1 s left").arg(qMax(secondsLeft, 0));
}

QString DorselDiagnosisTool::measuringDetail(CheckSequence::Direction direction, int seconds, int lengthSeconds,
                                             double bitsPerSecond)
{
    const QString label = direction == CheckSequence::Direction::Download ? ReportTerms::downloadLabel()
                                                                          : ReportTerms::uploadLabel();
    QString text = tr("%1, %2 s left").arg(label).arg(qMax(lengthSeconds - seconds, 0));
    if (bitsPerSecond >= 0)
        text += tr(", now %1 Mbit/s").arg(ReportTerms::megabits(bitsPerSecond));
    return text;
}

QString DorselDiagnosisTool::durationText(int measurementSeconds)
{
    const int longest = CheckSequence::longestSeconds(measurementSeconds);
    const QString most = longest >= 90 ? tr("about %1 minutes").arg(qRound(longest / 60.0)) : tr("%1 s").arg(longest);
    return tr("A check takes up to %1: UPnP up to %2 s, then %3 s of measurement each way.")
        .arg(most)
        .arg(CheckSequence::notifyWaitSeconds)
        .arg(measurementSeconds);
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
    // Enter in the field while a check runs starts nothing.
    if (busy)
        return;
    session.sequence().setQuick(ui.chkQuick->isChecked());
    const PeerAddress::Refusal refusal = session.sequence().start(ui.txRemoteIp->text());
    if (refusal != PeerAddress::Refusal::None)
        warn(PeerAddress::refusalText(refusal));
}

void DorselDiagnosisTool::stopCheck()
{
    if (!session.sequence().isRunning())
        return;
    const QString waiting = tr("Waiting...");
    // The report (reportReady) comes before this returns.
    session.interruptCheck();
    for (QLabel *cell : {ui.txUpnpResult, ui.txPortResult, ui.txBandwidthResult}) {
        if (cell->text() == waiting)
            setResultText(cell, tr("Stopped"), false);
    }
    hideProgress();
}

// Whether Start can check what the field holds, and what to say under it.
void DorselDiagnosisTool::showAddressVerdict()
{
    const QString text = ui.txRemoteIp->text();
    const PeerAddress::Checked checked = session.sequence().checkAddress(text);
    addressAccepted = checked.refusal == PeerAddress::Refusal::None;
    const bool refused = !addressAccepted && !text.isEmpty();
    addressHint.setText(refused ? PeerAddress::refusalText(checked.refusal)
                                : durationText(session.measurementSeconds()));
    QPalette palette = addressHint.palette();
    palette.setColor(QPalette::WindowText, refused ? QColor(Qt::red) : palette.color(QPalette::PlaceholderText));
    addressHint.setPalette(palette);
    enableEntry();
}

void DorselDiagnosisTool::enableEntry()
{
    ui.btnStart->setEnabled(!busy && addressAccepted);
    ui.txRemoteIp->setEnabled(!busy);
    ui.chkQuick->setEnabled(!busy);
}

void DorselDiagnosisTool::showStage(CheckSequence::Stage stage)
{
    if (stage == CheckSequence::Stage::Upnp) {
        // The previous check's verdict, figures and diagnosis belong to it
        // alone.
        verdictLine.clear();
        details.clear();
        history.removeTab(history.indexOf(&chart));
        chart.clear();
        showHistory();
        setResultText(ui.txPortResult, tr("Waiting..."), false);
        ui.txBandwidthResult->setPixmap(QPixmap());
        setResultText(ui.txBandwidthResult, tr("Waiting..."), false);
        setResultText(ui.txUpnpResult, tr("Waiting..."), false);
    }
    showOwnCheckProgress();
}

// Each stage's own text stays the strip's main line; the details under it
// say what runs and for how long still.
void DorselDiagnosisTool::showOwnCheckProgress()
{
    upnpCountdown.stop();
    switch (session.sequence().stage()) {
    case CheckSequence::Stage::Upnp:
        ownDetail = upnpDetail(CheckSequence::notifyWaitSeconds);
        upnpCountdown.start();
        showProgress(true, tr("UPnP check..."));
        break;
    case CheckSequence::Stage::Port:
        ownDetail = tr("Probing the peer's TCP test ports and UDP echo port");
        showProgress(true, tr("Port check..."));
        break;
    case CheckSequence::Stage::Bandwidth:
        if (!session.sequence().partsDone().bandwidthFinished)
            ownDetail = measuringDetail(CheckSequence::Direction::Download, 0, session.measurementSeconds(), -1);
        showProgress(true, tr("Bandwidth check..."));
        break;
    case CheckSequence::Stage::Idle:
    case CheckSequence::Stage::Stopped:
        return;
    }
    progressWidget.setDetail(ownDetail);
    progressWidget.setStoppable(true);
}

void DorselDiagnosisTool::showUpnpCountdown()
{
    const CheckSequence::CheckResult &result = session.sequence().result();
    const qint64 elapsed = result.upnp.startedAt.secsTo(QDateTime::currentDateTime());
    ownDetail = upnpDetail(CheckSequence::notifyWaitSeconds - int(elapsed));
    if (progressWidget.text() == tr("UPnP check..."))
        progressWidget.setDetail(ownDetail);
}

void DorselDiagnosisTool::showUploadStarted()
{
    ownDetail = measuringDetail(CheckSequence::Direction::Upload, 0, session.measurementSeconds(), -1);
    if (progressWidget.text() == tr("Bandwidth check..."))
        progressWidget.setDetail(ownDetail);
}

void DorselDiagnosisTool::showMeasuring(CheckSequence::Direction direction, int seconds, int lengthSeconds,
                                        double bitsPerSecond)
{
    ownDetail = measuringDetail(direction, seconds, lengthSeconds, bitsPerSecond);
    if (progressWidget.text() == tr("Bandwidth check..."))
        progressWidget.setDetail(ownDetail);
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
    hideProgress();
}

void DorselDiagnosisTool::hideProgress()
{
    upnpCountdown.stop();
    showProgress(false, QString());
}

void DorselDiagnosisTool::showProgress(bool show, const QString &text)
{
    if (show) {
        progressWidget.setText(text);
        progressWidget.show();
    } else {
        progressWidget.hide();
    }
    busy = show;
    enableEntry();
}

// The ports this machine could not listen on, once it is known who holds
// them: another instance of this program serves the peer all the same.
void DorselDiagnosisTool::showListening()
{
    if (session.sequence().result().upnp.ran())
        return; // a check has begun: its cells tell its own results
    setResultText(ui.txPortResult, session.listeningLines().join(QLatin1Char('\n')), !session.servedByOtherInstance());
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
    progressWidget.setDetail(QString());
    progressWidget.setStoppable(false);
    showProgress(true, QStringLiteral("Testing bandwidth width ") + ip + QStringLiteral(" ..."));
}

// The peer's measurement is over; a check of this machine's own that still
// runs takes the strip back.
void DorselDiagnosisTool::stopSendDataToClient()
{
    if (session.sequence().isRunning())
        showOwnCheckProgress();
    else
        hideProgress();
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
    showAddressVerdict();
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

// Instances that stopped answering leave the list; those that still run
// are asked again.
void DorselDiagnosisTool::refreshPeersFound()
{
    peersFound.forgetUnheardFor(peerSilenceMs);
    peersFound.refresh();
}

void DorselDiagnosisTool::showCheckReport(const CheckReport &report)
{
    verdictLine.showVerdict(Verdict::of(report));
    details.showReport(report, session.reportFolder());
    past.load(session.reportFolder());
    if (reportFolderWatch.directories().isEmpty())
        reportFolderWatch.addPath(session.reportFolder());
    if (chart.showReport(report)) {
        history.insertTab(0, &chart, tr("Measurement"));
        history.setCurrentWidget(&chart);
    }
    showHistory();
    // The verdict is the first thing to read.
    resultsScroll.ensureWidgetVisible(&verdictLine);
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
