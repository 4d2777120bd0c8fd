#include "PastChecks.h"

#include "report/CheckReport.h"
#include "report/ReportTerms.h"
#include "VerdictLine.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QVBoxLayout>

PastChecks::PastChecks(QWidget *parent)
    : QWidget(parent)
    , openButton(tr("Open report"))
{
    setObjectName(QStringLiteral("pastChecks"));
    list.setObjectName(QStringLiteral("pastChecksList"));
    openButton.setObjectName(QStringLiteral("btnOpenPastReport"));
    list.setHeaderLabels({tr("Date"), tr("Peer"), tr("Download"), tr("Verdict")});
    list.setRootIsDecorated(false);
    list.setUniformRowHeights(true);
    list.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list.header()->setStretchLastSection(true);
    openButton.setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(&openButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&list);
    layout->addLayout(buttons);

    connect(&list, &QTreeWidget::itemActivated, this, &PastChecks::openSelected);
    connect(&list, &QTreeWidget::itemSelectionChanged, this,
            [this] { openButton.setEnabled(!list.selectedItems().isEmpty()); });
    connect(&openButton, &QPushButton::clicked, this, &PastChecks::openSelected);
}

QStringList PastChecks::rowTexts(const PastReport &report)
{
    const QString rate = report.bitsPerSecond < 0
                             ? tr("not measured")
                             : ReportTerms::megabits(report.bitsPerSecond) + QStringLiteral(" Mbit/s");
    return {report.time.toString(QStringLiteral("yyyy-MM-dd hh:mm")), report.peer, rate, report.verdict()};
}

void PastChecks::load(const QString &folder)
{
    listed = PastReport::inFolder(folder);
    list.clear();
    for (const PastReport &report : listed) {
        auto *row = new QTreeWidgetItem(rowTexts(report));
        if (report.level) {
            row->setForeground(verdictColumn, VerdictLine::colour(*report.level));
            row->setToolTip(verdictColumn, report.reason);
        }
        list.addTopLevelItem(row);
    }
    openButton.setEnabled(false);
}

QString PastChecks::reportText(const QString &path)
{
    QFile file;
    if (path.isEmpty() || !PastReport::openOwnFile(&file, path))
        return tr("This check left no text report.");
    const QByteArray text = file.read(maxTextBytes);
    return QString::fromUtf8(text) + (file.atEnd() ? QString() : tr("\n[... cut: the file is larger than 1 MiB]"));
}

void PastChecks::openSelected()
{
    const int row = list.indexOfTopLevelItem(list.currentItem());
    if (row < 0 || row >= listed.size())
        return;
    const PastReport &report = listed.at(row);

    auto *view = new QDialog(this);
    view->setObjectName(QStringLiteral("pastReportView"));
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(tr("Report of %1").arg(rowTexts(report).first()));
    auto *text = new QPlainTextEdit(reportText(report.textFile));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(close, &QDialogButtonBox::rejected, view, &QDialog::close);
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(text);
    layout->addWidget(close);
    view->resize(640, 480);
    view->show();
}
