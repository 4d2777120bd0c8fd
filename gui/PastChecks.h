#ifndef PASTCHECKS_H
#define PASTCHECKS_H

#include "report/PastReport.h"

#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

// The earlier checks whose reports lie in the report folder, newest first
// (date, peer, download rate, verdict); one opens in a read-only view of
// its text report.
class PastChecks : public QWidget
{
    Q_OBJECT

public:
    explicit PastChecks(QWidget *parent = nullptr);

    // Lists the reports in `folder` anew.
    void load(const QString &folder);
    const QList<PastReport> &reports() const { return listed; }

    // A report's row: date, peer, download rate, verdict.
    static QStringList rowTexts(const PastReport &report);
    // The text a report's view shows: the file's, read up to maxTextBytes.
    static QString reportText(const QString &path);
    static constexpr qint64 maxTextBytes = 1024 * 1024;
    static constexpr int verdictColumn = 3;

public slots:
    // Opens the selected report's text in a window of its own.
    void openSelected();

private:
    QTreeWidget list;
    QPushButton openButton;
    QList<PastReport> listed;
};

#endif
