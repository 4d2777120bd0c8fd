#include "ProgressWidget.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

ProgressWidget::ProgressWidget(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    // No window type flag: the overlay stays a child of its parent.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    QPalette whiteText;
    whiteText.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
    whiteText.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
    ui.label->setPalette(whiteText);
    setPalette(whiteText);

    setFixedSize(fixedWidth, fixedHeight);
}

void ProgressWidget::setText(const QString &text)
{
    ui.label->setText(text);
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
