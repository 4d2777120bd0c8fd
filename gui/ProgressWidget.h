#ifndef PROGRESSWIDGET_H
#define PROGRESSWIDGET_H

#include "ui_ProgressWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

// The busy strip: a framed grey gradient panel with a moving bar, a line
// of white text naming what runs, a smaller line under it with its
// details (direction, seconds left, the live rate), and a Stop button for
// what can be stopped. It takes its place in the window's layout, under
// the address, so that it covers none of the results.
class ProgressWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressWidget(QWidget *parent);

    void setText(const QString &text);
    // The line under the text; empty hides it.
    void setDetail(const QString &detail);
    // Offers Stop, or hides it.
    void setStoppable(bool stoppable);

    QString text() const { return ui.label->text(); }
    QString detail() const { return detailLine.text(); }

    static constexpr int leastWidth = 450;
    static constexpr int fixedHeight = 92;

signals:
    void stopRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ProgressWidget ui;
    QLabel detailLine;
    QPushButton stopButton;
};

#endif
