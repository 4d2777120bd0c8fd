#include "ProgressWidget.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

ProgressWidget::ProgressWidget(QWidget *parent)
    : QWidget(parent)
    , stopButton(tr("Stop"))
{
    ui.setupUi(this);
    // No window type flag: the strip stays a child of its parent.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    QPalette whiteText;
    whiteText.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
    whiteText.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
    ui.label->setPalette(whiteText);
    setPalette(whiteText);

    // The bar with Stop beside it, the text, then the details.
    detailLine.setObjectName(QStringLiteral("detail"));
    detailLine.setPalette(whiteText);
    detailLine.setAlignment(Qt::AlignCenter);
    detailLine.hide();
    stopButton.setObjectName(QStringLiteral("btnStop"));
    stopButton.setToolTip(tr("End the check now; its report is kept, marked interrupted"));
    stopButton.setFixedHeight(ui.bar->maximumHeight());
    stopButton.hide();
    ui.verticalLayout->removeWidget(ui.bar);
    auto *barRow = new QHBoxLayout;
    barRow->addWidget(ui.bar, 1);
    barRow->addWidget(&stopButton);
    ui.verticalLayout->insertLayout(0, barRow);
    ui.verticalLayout->addWidget(&detailLine);
    // In the window's layout now, beside its own "verticalLayout".
    ui.verticalLayout->setObjectName(QStringLiteral("progressLayout"));
    ui.verticalLayout->setSpacing(4);
    ui.verticalLayout->setContentsMargins(9, 6, 9, 6);
    connect(&stopButton, &QPushButton::clicked, this, &ProgressWidget::stopRequested);

    setMinimumWidth(leastWidth);
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressWidget::setText(const QString &text)
{
    ui.label->setText(text);
}

void ProgressWidget::setDetail(const QString &detail)
{
    detailLine.setText(detail);
    detailLine.setVisible(!detail.isEmpty());
}

void ProgressWidget::setStoppable(bool stoppable)
{
    stopButton.setVisible(stoppable);
}

void ProgressWidget::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();

    QLinearGradient gradient(w / 2, 0, w / 2, h);
    gradient.setColorAt(0.2, QColor(190, 190, 190));
    gradient.setColorAt(0.5, QColor(150, 150, 150));
    gradient.setColorAt(1.0, QColor(50, 50, 50));

    // A grey frame, a black line inside it, then the gradient.
    QPainter painter(this);
    painter.fillRect(0, 0, w, h, QColor(150, 150, 150));
    painter.fillRect(2, 2, w - 4, h - 4, Qt::black);
    painter.fillRect(3, 3, w - 6, h - 6, gradient);
}
