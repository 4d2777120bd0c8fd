#ifndef PROGRESSWIDGET_H
#define PROGRESSWIDGET_H

#include "ui_ProgressWidget.h"

#include <QWidget>

// The busy overlay: a framed grey gradient panel with a moving bar and a
// line of white text, always 450 x 70.
class ProgressWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressWidget(QWidget *parent);

    void setText(const QString &text);

    static constexpr int fixedWidth = 450;
    static constexpr int fixedHeight = 70;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ProgressWidget ui;
};

#endif
