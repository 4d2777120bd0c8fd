#include "CheckDetails.h"
#include "report/AirText.h"
#include "report/LatencySummary.h"
#include "report/ReportTerms.h"
#include "report/ReportText.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

CheckDetails::CheckDetails(QWidget *parent)
    : QWidget(parent)
    , neighboursButton(tr("Networks around"))
    , copyButton(tr("Copy report"))
    , folderButton(tr("Open report folder"))
{
    setObjectName(QStringLiteral("checkDetails"));
    figures.setObjectName(QStringLiteral("txFigures"));
    times.setObjectName(QStringLiteral("txStageTimes"));
    latency.setObjectName(QStringLiteral("txLatency"));
    wifi.setObjectName(QStringLiteral("txWifi"));
    air.setObjectName(QStringLiteral("txAir"));
    neighboursButton.setObjectName(QStringLiteral("btnNeighbours"));
    neighbours.setObjectName(QStringLiteral("lstNeighbours"));
    diagnosis.setObjectName(QStringLiteral("txDiagnosis"));
    copyButton.setObjectName(QStringLiteral("btnCopyReport"));
    folderButton.setObjectName(QStringLiteral("btnOpenReportFolder"));
    statusLine.setObjectName(QStringLiteral("txDetailsStatus"));
    statusLine.setWordWrap(true);
    statusLine.setTextInteractionFlags(Qt::TextSelectableByMouse);

    QFont bold = figures.font();
    bold.setBold(true);
    figures.setFont(bold);
    diagnosis.setWordWrap(true);
    diagnosis.setTextInteractionFlags(Qt::TextSelectableByMouse);
    air.setWordWrap(true);
    neighboursButton.setCheckable(true);
    neighbours.setHeaderLabels({tr("Network"), tr("BSSID"), tr("Channel"), tr("Signal"), tr("Load")});
    neighbours.setRootIsDecorated(false);
    neighbours.setSelectionMode(QAbstractItemView::NoSelection);
    neighbours.hide();

    auto *airRow = new QHBoxLayout;
    airRow->addWidget(&air, 1);
    airRow->addWidget(&neighboursButton, 0, Qt::AlignTop);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(&copyButton);
    buttons->addWidget(&folderButton);
    buttons->addWidget(&statusLine, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(&figures);
    layout->addWidget(&times);
    layout->addWidget(&latency);
    layout->addWidget(&wifi);
    layout->addLayout(airRow);
    layout->addWidget(&neighbours);
    layout->addWidget(&diagnosis);
    layout->addLayout(buttons);

    connect(&copyButton, &QPushButton::clicked, this, &CheckDetails::copyReport);
    connect(&folderButton, &QPushButton::clicked, this, &CheckDetails::openReportFolder);
    connect(&neighboursButton, &QPushButton::toggled, this, &CheckDetails::showNeighbours);
    hide();
}

namespace {
QString directionText(const QString &label, const BandwidthResult &b)
{
    if (!b.measured())
        return label + QStringLiteral(": ") + ReportTerms::resultText(b);
    return CheckDetails::tr("%1: %2, %3 % lost on the link, %4 out of order")
        .arg(label, ReportTerms::resultText(b), QString::number(b.figures.settled.linkLossPercent, 'f', 1))
        .arg(b.figures.outOfOrder);
}
}

QString CheckDetails::figuresText(const CheckReport &report)
{
    if (report.bandwidth.outcome == BandwidthResult::Outcome::NotRun
        || report.bandwidth.outcome == BandwidthResult::Outcome::NoPort)
        return tr("Bandwidth: %1").arg(ReportTerms::measurementName(report.bandwidth.outcome));
    QString text = directionText(ReportTerms::downloadLabel(), report.bandwidth);
    if (report.upload.outcome != BandwidthResult::Outcome::NotRun)
        text += QLatin1Char('\n') + directionText(ReportTerms::uploadLabel(), report.upload);
    return text;
}

QString CheckDetails::timesText(const CheckReport &report)
{
    QStringList parts;
    auto add = [&parts](const QString &name, const CheckReport::Stage &stage) {
        if (stage.durationMs >= 0)
            parts << QStringLiteral("%1 %2 s").arg(name, QString::number(stage.durationMs / 1000.0, 'f', 1));
    };
    add(tr("UPnP"), report.upnp);
    add(tr("ports"), report.ports);
    add(tr("bandwidth"), report.bandwidthStage);
    return parts.isEmpty() ? QString() : tr("Took: ") + parts.join(QStringLiteral(", "));
}

QString CheckDetails::latencyText(const CheckReport &report)
{
    const auto median = [](const LatencyFigures &f) {
        return QString::number(f.medianMs, 'f', f.medianMs < 10 ? 1 : 0) + QStringLiteral(" ms");
    };
    QStringList parts;
    if (report.latencyIdle.measured())
        parts << tr("idle %1").arg(median(report.latencyIdle));
    // Under load with the responsiveness: "398 ms (151 RPM, low)".
    const auto loaded = [&median](const LatencyFigures &f) {
        const LatencySummary::Responsiveness grade = LatencySummary::responsiveness(f);
        if (grade == LatencySummary::Responsiveness::Unknown)
            return median(f);
        return median(f) + QStringLiteral(" (%1 RPM, %2)")
                               .arg(qRound(LatencySummary::rpm(f)))
                               .arg(LatencySummary::responsivenessName(grade));
    };
    if (report.latencyDownload.measured())
        parts << tr("while downloading %1").arg(loaded(report.latencyDownload));
    if (report.latencyUpload.measured())
        parts << tr("while uploading %1").arg(loaded(report.latencyUpload));
    return parts.isEmpty() ? QString() : tr("Round trips: ") + parts.join(QStringLiteral(", "));
}

namespace {
// "at -61 dBm on 5 GHz channel 36, receiving at 866.7 Mbit/s"
QString radioText(const WifiFacts &f)
{
    if (!f.connected)
        return f.radio ? CheckDetails::tr("is not connected over Wi-Fi") : CheckDetails::tr("has no Wi-Fi radio");
    QStringList parts;
    if (f.signalDbm)
        parts << CheckDetails::tr("at %1 dBm").arg(*f.signalDbm);
    if (!f.band().empty())
        parts << CheckDetails::tr("on %1 channel %2").arg(QString::fromStdString(f.band())).arg(f.channel());
    QString text = parts.join(QLatin1Char(' '));
    if (f.receive.known())
        text += (text.isEmpty() ? QString() : QStringLiteral(", "))
                + CheckDetails::tr("receiving at %1 Mbit/s").arg(*f.receive.mbitPerSec, 0, 'f', 1);
    return text.isEmpty() ? CheckDetails::tr("is connected over Wi-Fi") : text;
}
}

QString CheckDetails::wifiText(const CheckReport &report)
{
    const PeerFacts &peer = report.peerFacts;
    QString text = tr("Wi-Fi: this machine %1").arg(radioText(report.wifiAtStart));
    if (peer.answer == PeerFacts::Answer::Offered)
        text += tr("; the peer %1").arg(radioText(peer.wifi));
    else if (peer.answer != PeerFacts::Answer::NotAsked)
        text += tr("; the peer's Wi-Fi: %1").arg(PeerFacts::answerName(peer.answer));
    return text;
}

QString CheckDetails::airText(const CheckReport &report)
{
    QStringList sides;
    const QString here = AirText::glance(report.air);
    if (!here.isEmpty())
        sides << tr("here %1").arg(here);
    const PeerFacts &peer = report.peerFacts;
    const QString there = peer.answer == PeerFacts::Answer::Offered && peer.air ? AirText::glance(*peer.air) : QString();
    if (!there.isEmpty())
        sides << tr("at the peer %1").arg(there);
    return sides.isEmpty() ? QString() : tr("Air: ") + sides.join(QStringLiteral("; "));
}

void CheckDetails::listNeighbours(const CheckReport &report)
{
    neighbours.clear();
    const auto add = [this](const QString &machine, const WifiAir &air) {
        if (air.nearest.empty())
            return;
        auto *heading = new QTreeWidgetItem(&neighbours, {machine});
        heading->setFirstColumnSpanned(true);
        QFont bold = heading->font(0);
        bold.setBold(true);
        heading->setFont(0, bold);
        for (const NeighbourNetwork &n : air.nearest) {
            const auto signal = n.signalDbm();
            auto *item = new QTreeWidgetItem(
                &neighbours, {AirText::networkName(n) + (n.associated ? tr(" (this link)") : QString()),
                              QString::fromStdString(n.bssid), AirText::where(n),
                              signal ? tr("%1 dBm").arg(*signal) : QString(), AirText::load(n)});
            item->setToolTip(0, item->text(0));
        }
    };
    add(tr("Around this machine"), report.air);
    const PeerFacts &peer = report.peerFacts;
    if (peer.answer == PeerFacts::Answer::Offered && peer.air)
        add(tr("Around the peer"), *peer.air);
    for (int column = 0; column < neighbours.columnCount(); ++column)
        neighbours.resizeColumnToContents(column);
}

void CheckDetails::showNeighbours(bool show)
{
    neighbours.setVisible(show && neighbours.topLevelItemCount() > 0);
    neighboursButton.setChecked(show);
}

void CheckDetails::showReport(const CheckReport &report, const QString &folder)
{
    shown = report;
    reportFolder = folder;
    figures.setText(figuresText(report));
    times.setText(timesText(report));
    latency.setText(latencyText(report));
    latency.setVisible(!latency.text().isEmpty());
    wifi.setText(wifiText(report));
    air.setText(airText(report));
    air.setVisible(!air.text().isEmpty());
    listNeighbours(report);
    neighboursButton.setVisible(neighbours.topLevelItemCount() > 0);
    showNeighbours(false);
    diagnosis.setText(report.diagnosis.isEmpty() ? tr("Everything passed.")
                                                 : report.diagnosis.join(QStringLiteral("\n\n")));
    statusLine.clear();
    show();
}

void CheckDetails::clear()
{
    shown = CheckReport();
    reportFolder.clear();
    figures.clear();
    times.clear();
    latency.clear();
    wifi.clear();
    air.clear();
    neighbours.clear();
    showNeighbours(false);
    diagnosis.clear();
    statusLine.clear();
    hide();
}

QString CheckDetails::copiedText()
{
    return tr("Copied the report's text; paste it where you need it.");
}

QString CheckDetails::folderText(const QString &folder, bool opened)
{
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(folder));
    return opened ? tr("Opened %1").arg(path) : tr("Nothing here opens folders; the reports are in %1").arg(path);
}

void CheckDetails::copyReport()
{
    QGuiApplication::clipboard()->setText(ReportText::of(shown));
    statusLine.setText(copiedText());
}

void CheckDetails::openReportFolder()
{
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(reportFolder));
    statusLine.setText(folderText(reportFolder, opened));
}
