#include "MeasurementChart.h"

#include "common/Units.h"

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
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

QValueAxis *axis(const QString &title, double top, const QString &format)
{
    auto *a = new QValueAxis;
    a->setTitleText(title);
    a->setRange(0, top > 0 ? top * axisHeadroom : 1);
    a->setLabelFormat(format);
    a->applyNiceNumbers();
    return a;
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

// A second axis with the ticks of `beside`, so that their grid lines meet
// and a short plot has no more labels on one side than on the other (Qt
// elides labels that do not fit).
QValueAxis *alignedAxis(const QString &title, double top, const QValueAxis &beside)
{
    auto *a = new QValueAxis;
    a->setTitleText(title);
    const int intervals = std::max(beside.tickCount() - 1, 1);
    const double step = top > 0 ? niceStep(top * axisHeadroom / intervals) : 1;
    a->setTickCount(intervals + 1);
    a->setRange(0, step * intervals);
    a->setLabelFormat(QStringLiteral("%g"));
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

QList<QPointF> MeasurementChart::ratePoints(const QList<double> &samplesKiBPerSecond)
{
    QList<QPointF> points;
    for (qsizetype i = 0; i < samplesKiBPerSecond.size(); ++i)
        points.append(QPointF(double(i + 1), Units::megabitsFromBits(Units::bitsFromKiB(samplesKiBPerSecond.at(i)))));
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
        {tr("download rate"), tr("round trips while downloading"), ratePoints(report.bandwidth.figures.samples),
         roundTripPoints(report.roundTripsDownload)},
        {tr("upload rate"), tr("round trips while uploading"), ratePoints(report.upload.figures.samples),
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
    QValueAxis *rate = axis(tr("Mbit/s"), topRate, QStringLiteral("%.3g"));
    // The legend names the round trips; a longer title does not fit beside a
    // short plot.
    QValueAxis *roundTrip = alignedAxis(tr("ms"), topRoundTrip, *rate);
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
