#ifndef CHECKDETAILS_H
#define CHECKDETAILS_H

#include "report/CheckReport.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

// The figures and the diagnosis of the last check, under the result
// cells: the measured rate, loss and reordering, how long each stage
// took, what the results most likely mean, and the way to the report.
// Hidden until a check has ended.
class CheckDetails : public QWidget
{
    Q_OBJECT

public:
    explicit CheckDetails(QWidget *parent = nullptr);

    // Shows `report`, whose files lie in `folder`.
    void showReport(const CheckReport &report, const QString &folder);
    // Forgets the report shown and hides, as before the first check.
    void clear();

    const CheckReport &report() const { return shown; }

    static QString figuresText(const CheckReport &report);
    static QString timesText(const CheckReport &report);
    // "Round trips: idle 0.4 ms, while downloading 398 ms (151 RPM, low)"
    // (medians, and the responsiveness under load), or
    // nothing when no probe was answered.
    static QString latencyText(const CheckReport &report);
    // Both machines' radios in one line: signal, channel, receive rate.
    static QString wifiText(const CheckReport &report);
    // The air around both machines' links in one line: how busy each
    // channel was and what the networks around show; empty when neither
    // machine is connected over Wi-Fi.
    static QString airText(const CheckReport &report);

    // What the line beside the buttons says after each of them.
    static QString copiedText();
    static QString folderText(const QString &folder, bool opened);
    QString status() const { return statusLine.text(); }

public slots:
    // The report's text to the clipboard.
    void copyReport();
    // Opens the report folder in the desktop's file manager, or names it
    // where none can.
    void openReportFolder();
    // Shows or hides the list of the networks around both machines.
    void showNeighbours(bool show);

private:
    QLabel figures;
    QLabel times;
    QLabel latency;
    QLabel wifi;
    QLabel air;
    // The nearest networks around each machine, shown on demand.
    QPushButton neighboursButton;
    QTreeWidget neighbours;
    void listNeighbours(const CheckReport &report);
    QLabel diagnosis;
    QPushButton copyButton;
    QPushButton folderButton;
    QLabel statusLine;
    CheckReport shown;
    QString reportFolder;
};

#endif
