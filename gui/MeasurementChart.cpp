#include "MeasurementChart.h"

#include "common/Units.h"

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QCategoryAxis>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Headroom above the highest point, so that it does not touch the frame.
const double axisHeadroom = 1.1;
const double timeStep = 5;

double highest(const QList<QPointF> &points, double (QPointF::*coordinate)() const)
{
    double top = 0;
    for (const QPointF &p : points)
        top = std::max(top, (p.*coordinate)());
    return top;
}

// The smallest round step, a power of ten times one of a few round
// numbers, that is at least `least`.
double niceStep(double least)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(least)));
    for (const double m : {1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 7.5}) {
        if (m * magnitude >= least)
            return m * magnitude;
    }
    return 10 * magnitude;
}

// An axis whose labels, `intervals` round steps up to above `top`, fill
// the share [from, to] of its height: the rates take the lower band of the
// plot and the round trips the upper one, so that neither hides the other
// whatever their values.
QCategoryAxis *bandAxis(const QString &title, double top, double from, double to)
{
    const int intervals = MeasurementChart::axisIntervals;
    const double step = top > 0 ? niceStep(top * axisHeadroom / intervals) : 1;
    const double bandTop = step * intervals;
    // The band's bottom (value 0) at `from` of the height, its top at `to`.
    const double span = bandTop / (to - from);
    auto *a = new QCategoryAxis;
    a->setTitleText(title);
    a->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    a->setRange(-from * span, -from * span + span);
    a->setStartValue(-from * span);
    for (int i = 0; i <= intervals; ++i)
        a->append(QString::number(step * i, 'g', 4), step * i);
    return a;
}
} // namespace

MeasurementChart::MeasurementChart(QWidget *parent)
    : QWidget(parent)
    , view(new QChartView(new QChart))
{
    setObjectName(QStringLiteral("measurementChart"));
    view->setObjectName(QStringLiteral("measurementChartView"));
    view->setRenderHint(QPainter::Antialiasing);
    view->chart()->legend()->setAlignment(Qt::AlignBottom);
    view->chart()->setMargins(QMargins(4, 4, 4, 4));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

MeasurementChart::~MeasurementChart() = default;

QChart *MeasurementChart::chart() const
{
    return view->chart();
}

QList<QPointF> MeasurementChart::ratePoints(const QList<double> &samplesBitsPerSecond)
{
    QList<QPointF> points;
    for (qsizetype i = 0; i < samplesBitsPerSecond.size(); ++i)
        points.append(QPointF(double(i + 1), Units::megabitsFromBits(samplesBitsPerSecond.at(i))));
    return points;
}

QList<QPointF> MeasurementChart::roundTripPoints(const QList<RoundTrip> &roundTrips)
{
    QList<QPointF> points;
    for (const RoundTrip &r : roundTrips)
        points.append(QPointF(r.atMs / 1000, r.ms));
    std::sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    return points;
}

QList<MeasurementChart::Direction> MeasurementChart::directions(const CheckReport &report)
{
    const QList<Direction> measured{
        {tr("download rate"), tr("round trips while downloading"), ratePoints(report.bandwidth.figures.samplesBitsPerSecond),
         roundTripPoints(report.roundTripsDownload)},
        {tr("upload rate"), tr("round trips while uploading"), ratePoints(report.upload.figures.samplesBitsPerSecond),
         roundTripPoints(report.roundTripsUpload)},
    };
    QList<Direction> drawn;
    std::copy_if(measured.begin(), measured.end(), std::back_inserter(drawn),
                 [](const Direction &d) { return !d.rate.isEmpty(); });
    return drawn;
}

void MeasurementChart::clear()
{
    QChart *c = chart();
    c->removeAllSeries();
    for (QAbstractAxis *a : c->axes()) {
        c->removeAxis(a);
        delete a;
    }
    c->setTitle(QString());
}

bool MeasurementChart::showReport(const CheckReport &report)
{
    clear();
    const QList<Direction> drawn = directions(report);
    if (drawn.isEmpty())
        return false;

    double seconds = 0;
    double topRate = 0;
    double topRoundTrip = 0;
    for (const Direction &d : drawn) {
        seconds = std::max({seconds, highest(d.rate, &QPointF::x), highest(d.roundTrips, &QPointF::x)});
        topRate = std::max(topRate, highest(d.rate, &QPointF::y));
        topRoundTrip = std::max(topRoundTrip, highest(d.roundTrips, &QPointF::y));
    }
    QChart *c = chart();
    auto *time = new QValueAxis;
    time->setTitleText(tr("second of the measurement"));
    // Whole steps of five seconds: a 40-second measurement ends at 40 or
    // just after, not on the next round number.
    time->setRange(0, std::max(std::ceil(seconds / timeStep), 1.0) * timeStep);
    time->setTickType(QValueAxis::TicksDynamic);
    time->setTickAnchor(0);
    time->setTickInterval(seconds > 4 * timeStep ? 2 * timeStep : timeStep);
    time->setLabelFormat(QStringLiteral("%d"));
    QCategoryAxis *rate = bandAxis(tr("Mbit/s"), topRate, rateBand.first, rateBand.second);
    // The legend names the round trips; a longer title does not fit beside a
    // short plot.
    QCategoryAxis *roundTrip = bandAxis(tr("ms"), topRoundTrip, roundTripBand.first, roundTripBand.second);
    c->addAxis(time, Qt::AlignBottom);
    c->addAxis(rate, Qt::AlignLeft);
    c->addAxis(roundTrip, Qt::AlignRight);

    for (const Direction &d : drawn) {
        auto *rateLine = new QLineSeries;
        rateLine->setName(d.rateName);
        rateLine->append(d.rate);
        c->addSeries(rateLine);
        rateLine->attachAxis(time);
        rateLine->attachAxis(rate);
        QPen pen = rateLine->pen();
        pen.setWidthF(2);
        rateLine->setPen(pen);

        auto *trips = new QScatterSeries;
        trips->setName(d.roundTripName);
        trips->setMarkerSize(6);
        trips->append(d.roundTrips);
        c->addSeries(trips);
        trips->attachAxis(time);
        trips->attachAxis(roundTrip);
    }
    return true;
}

bool MeasurementChart::writePng(const CheckReport &report, const QString &path)
{
    MeasurementChart chart;
    chart.resize(pngWidth, pngHeight);
    if (!chart.showReport(report))
        return false;
    chart.chart()->setTitle(
        tr("Measurement with %1, %2").arg(report.peer, report.time.toString(QStringLiteral("yyyy-MM-dd hh:mm"))));
    // A hidden widget is laid out for its size and painted as it would be
    // shown; no window is made, which Qt's offscreen platform would warn about.
    const QImage image = chart.grab().toImage();
    return image.save(path, "PNG");
}
