#ifndef MEASUREMENTCHART_H
#define MEASUREMENTCHART_H

#include "report/CheckReport.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <utility>

class QChart;
class QChartView;

// The bandwidth measurement as a chart: the rate each second of every
// measured direction (Mbit/s, left axis) and the round trips through the
// peer's echo while its data flowed (ms, right axis), over the
// measurement's seconds. The rates take the lower band of the plot and the
// round trips the upper one, each axis labelled in its own band, so that a
// line and the dots never hide each other. Empty until a report with a
// measurement is shown.
class MeasurementChart : public QWidget
{
    Q_OBJECT

public:
    // One measured direction: its rate at the end of each second and the
    // round trips sent while its data flowed, both over seconds.
    struct Direction {
        QString rateName;
        QString roundTripName;
        QList<QPointF> rate;        // (second, Mbit/s)
        QList<QPointF> roundTrips;  // (second, ms)
    };

    explicit MeasurementChart(QWidget *parent = nullptr);
    ~MeasurementChart() override;

    // Every direction the report measured, with data; none without a
    // measurement.
    static QList<Direction> directions(const CheckReport &report);
    // Per-second samples in bits per second as (second, Mbit/s), the first
    // ending at second 1.
    static QList<QPointF> ratePoints(const QList<double> &samplesBitsPerSecond);
    // Answered probes as (second it was sent, round trip in ms).
    static QList<QPointF> roundTripPoints(const QList<RoundTrip> &roundTrips);

    // Draws `report`'s measurement; false (and empty) when it has none.
    bool showReport(const CheckReport &report);
    void clear();

    QChart *chart() const;

    // The chart of `report` drawn off the screen into a PNG file at `path`,
    // as the report's chart writer.
    static bool writePng(const CheckReport &report, const QString &path);
    static constexpr int pngWidth = 900;
    static constexpr int pngHeight = 420;

    // Each axis's labels: this many round steps from 0 to above its highest
    // point, in its band: the share of the plot's height from its bottom.
    static constexpr int axisIntervals = 4;
    static constexpr std::pair<double, double> rateBand{0.03, 0.45};
    static constexpr std::pair<double, double> roundTripBand{0.55, 0.97};

private:
    QChartView *view;
};

#endif
