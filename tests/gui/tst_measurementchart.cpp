#include "gui/MeasurementChart.h"
#include "report/CheckReport.h"
#include "report/ReportFiles.h"

#include <QAbstractSeries>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineSeries>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>
#include <QCategoryAxis>
#include <QValueAxis>

Q_DECLARE_METATYPE(CheckReport)

// The chart of a measurement: the points it draws as tables, the chart a
// scripted report gives, and the PNG written beside the report.
class TestMeasurementChart : public QObject
{
    Q_OBJECT

private slots:
    void ratePoints_data();
    void ratePoints();
    void roundTripPoints();
    void showsEachSeries_data();
    void showsEachSeries();
    void pngBesideTheReport_data();
    void pngBesideTheReport();
    void roundTripAxis_data();
    void roundTripAxis();
    void bandsApart_data();
    void bandsApart();
};

namespace {
// A 40-second measurement near 3 Mbit/s with a round trip every third of a
// second from its start.
CheckReport measuredReport(int seconds = 40, int roundTrips = 120)
{
    CheckReport r;
    r.time = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7), Qt::OffsetFromUTC, 3600);
    r.peer = QStringLiteral("192.0.2.2");
    r.bandwidthStage = {CheckReport::Outcome::Passed, 40020};
    r.bandwidth.outcome = BandwidthResult::Outcome::Measured;
    r.bandwidth.bitsPerSec = 2.94e6;
    for (int i = 0; i < seconds; ++i)
        r.bandwidth.figures.samplesBitsPerSecond.append(i < 5 ? 819200.0 * i : 2940928.0);
    for (int i = 0; i < roundTrips; ++i)
        r.roundTripsDownload.append({i * 333.0, i < 15 ? 1.0 : 390.0});
    return r;
}

template <typename Series>
QList<Series *> seriesOf(QChart *chart)
{
    QList<Series *> found;
    for (QAbstractSeries *s : chart->series()) {
        if (auto *typed = qobject_cast<Series *>(s))
            found.append(typed);
    }
    return found;
}
} // namespace

void TestMeasurementChart::ratePoints_data()
{
    QTest::addColumn<QList<double>>("samples");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::newRow("none") << QList<double>{} << QList<QPointF>{};
    // The first sample ends the first second.
    QTest::newRow("three seconds") << QList<double>{0, 3e6, 8192000}
                                   << QList<QPointF>{{1, 0}, {2, 3.0}, {3, 8.192}};
}

void TestMeasurementChart::ratePoints()
{
    QFETCH(QList<double>, samples);
    QFETCH(QList<QPointF>, points);
    QCOMPARE(MeasurementChart::ratePoints(samples), points);
}

void TestMeasurementChart::roundTripPoints()
{
    // Answers come in any order; the chart goes by when each probe left.
    const QList<RoundTrip> answered{{1500, 2.5}, {0, 400}, {333, 12}};
    QCOMPARE(MeasurementChart::roundTripPoints(answered),
             (QList<QPointF>{{0, 400}, {0.333, 12}, {1.5, 2.5}}));
}

void TestMeasurementChart::showsEachSeries_data()
{
    QTest::addColumn<CheckReport>("report");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<int>("ratePoints");
    QTest::addColumn<int>("roundTripPoints");

    QTest::newRow("40 seconds, 120 round trips") << measuredReport() << true << 40 << 120;
    QTest::newRow("no round trip answered") << measuredReport(40, 0) << true << 40 << 0;
    QTest::newRow("stopped after 7 seconds") << measuredReport(7, 20) << true << 7 << 20;
    CheckReport none = measuredReport(0, 0);
    none.bandwidth.outcome = BandwidthResult::Outcome::NoPort;
    QTest::newRow("no measurement") << none << false << 0 << 0;
}

void TestMeasurementChart::showsEachSeries()
{
    QFETCH(CheckReport, report);
    QFETCH(bool, drawn);
    QFETCH(int, ratePoints);
    QFETCH(int, roundTripPoints);

    MeasurementChart chart;
    // A previous report's series never stay.
    QVERIFY(chart.showReport(measuredReport(3, 3)));
    QCOMPARE(chart.showReport(report), drawn);
    const QList<QLineSeries *> lines = seriesOf<QLineSeries>(chart.chart());
    const QList<QScatterSeries *> dots = seriesOf<QScatterSeries>(chart.chart());
    QList<QLineSeries *> rates;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(rates),
                 [](QLineSeries *s) { return !qobject_cast<QScatterSeries *>(s); });
    if (!drawn) {
        QVERIFY(chart.chart()->series().isEmpty());
        QVERIFY(chart.chart()->axes().isEmpty());
        return;
    }
    // One direction today: its rate and its round trips, on three axes.
    QCOMPARE(rates.size(), 1);
    QCOMPARE(dots.size(), 1);
    QCOMPARE(rates.first()->count(), ratePoints);
    QCOMPARE(dots.first()->count(), roundTripPoints);
    QCOMPARE(rates.first()->name(), QStringLiteral("download rate"));
    QCOMPARE(dots.first()->name(), QStringLiteral("round trips while downloading"));
    QCOMPARE(chart.chart()->axes(Qt::Horizontal).size(), 1);
    QCOMPARE(chart.chart()->axes(Qt::Vertical).size(), 2);
    QCOMPARE(rates.first()->attachedAxes().size(), 2);
    QCOMPARE(dots.first()->attachedAxes().size(), 2);
    QVERIFY(rates.first()->attachedAxes().last() != dots.first()->attachedAxes().last());
}

void TestMeasurementChart::pngBesideTheReport_data()
{
    QTest::addColumn<CheckReport>("report");
    QTest::addColumn<bool>("chart");
    QTest::newRow("measured") << measuredReport() << true;
    CheckReport failed = measuredReport(0, 0);
    failed.bandwidth.outcome = BandwidthResult::Outcome::Failed;
    QTest::newRow("nothing measured") << failed << false;
}

void TestMeasurementChart::pngBesideTheReport()
{
    QFETCH(CheckReport, report);
    QFETCH(bool, chart);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    // Drawn off the screen without a word on the terminal.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

    QVERIFY(ReportFiles::write(report, folder, nullptr, &MeasurementChart::writePng));
    const QString png = report.savedAs + QStringLiteral(".png");
    QCOMPARE(QFile::exists(png), chart);
    QFile json(report.savedAs + QStringLiteral(".json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    const QJsonValue named = QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("chart"));
    QFile text(report.savedAs + QStringLiteral(".txt"));
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QString textReport = QString::fromUtf8(text.readAll());
    if (!chart) {
        QVERIFY(named.isNull());
        QVERIFY(!textReport.contains(QStringLiteral("Chart")));
        return;
    }
    QCOMPARE(named.toString(), QStringLiteral("DorselDiagnosisTool-report-261216-090507.png"));
    QVERIFY(textReport.contains(QStringLiteral("\nChart of the measurement: DorselDiagnosisTool-report-261216-090507.png\n")));
    const QImage image(png);
    QCOMPARE(image.size(), QSize(900, 420));
    // Drawn, not blank: the rate line and the dots leave many colours.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
    const QDir shots(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    QVERIFY(shots.mkpath(QStringLiteral(".")));
    QFile::remove(shots.filePath(QStringLiteral("measurement-chart.png")));
    QVERIFY(QFile::copy(png, shots.filePath(QStringLiteral("measurement-chart.png"))));

    // A writer that fails leaves no file and no name.
    CheckReport again = report;
    QVERIFY(ReportFiles::write(again, folder, nullptr, [](const CheckReport &, const QString &) { return false; }));
    QVERIFY(!QFile::exists(again.savedAs + QStringLiteral(".png")));
    QCOMPARE(again.chartFile, QString());
}

QTEST_MAIN(TestMeasurementChart)
#include "tst_measurementchart.moc"

void TestMeasurementChart::roundTripAxis_data()
{
    QTest::addColumn<double>("highest");
    QTest::addColumn<double>("top");

    QTest::newRow("a LAN's fraction of a millisecond") << 0.3 << 0.4;
    QTest::newRow("a few milliseconds") << 7.0 << 8.0;
    QTest::newRow("a deep queue") << 390.0 << 500.0;
    QTest::newRow("a deep queue, just over a step") << 460.0 << 600.0;
    QTest::newRow("the longest wait for an answer") << 2000.0 << 2400.0;
    QTest::newRow("no round trip answered") << 0.0 << 4.0;
}

namespace {
// Where `value` sits on `axis`, as a share of the plot's height.
double heightOf(double value, const QCategoryAxis *axis)
{
    return (value - axis->min()) / (axis->max() - axis->min());
}
}

// The round trips' axis is labelled in round steps from 0 to just above
// the highest round trip, all in the upper band of the plot.
void TestMeasurementChart::roundTripAxis()
{
    QFETCH(double, highest);
    QFETCH(double, top);

    CheckReport report = measuredReport(40, 0);
    report.roundTripsDownload = {{1000, highest / 2}, {2000, highest}};
    MeasurementChart chart;
    QVERIFY(chart.showReport(report));
    const QList<QAbstractAxis *> vertical = chart.chart()->axes(Qt::Vertical);
    QCOMPARE(vertical.size(), 2);
    auto *rate = qobject_cast<QCategoryAxis *>(vertical.first());
    auto *roundTrip = qobject_cast<QCategoryAxis *>(vertical.last());
    QVERIFY(rate && roundTrip);
    QCOMPARE(rate->titleText(), QStringLiteral("Mbit/s"));
    QCOMPARE(roundTrip->titleText(), QStringLiteral("ms"));
    QCOMPARE(rate->count(), MeasurementChart::axisIntervals + 1);
    QCOMPARE(roundTrip->count(), MeasurementChart::axisIntervals + 1);
    const QStringList labels = roundTrip->categoriesLabels();
    QCOMPARE(labels.first(), QStringLiteral("0"));
    QCOMPARE(roundTrip->endValue(labels.last()), top);
    QCOMPARE(heightOf(0, roundTrip), MeasurementChart::roundTripBand.first);
    QVERIFY(qAbs(heightOf(top, roundTrip) - MeasurementChart::roundTripBand.second) < 1e-9);
}

// Whatever the figures, the rate line stays in its band under the round
// trips' dots: 20 Mbit/s and 400 ms, which used to meet on one grid line,
// among them.
void TestMeasurementChart::bandsApart_data()
{
    QTest::addColumn<double>("rateBitsPerSecond");
    QTest::addColumn<double>("roundTripMs");

    QTest::newRow("20 Mbit/s, 400 ms") << 20e6 << 400.0;
    QTest::newRow("3 Mbit/s, 399 ms") << 2.94e6 << 399.0;
    QTest::newRow("900 Mbit/s, 0.2 ms") << 900e6 << 0.2;
    QTest::newRow("0.1 Mbit/s, 2000 ms") << 0.1e6 << 2000.0;
}

void TestMeasurementChart::bandsApart()
{
    QFETCH(double, rateBitsPerSecond);
    QFETCH(double, roundTripMs);

    CheckReport report = measuredReport(40, 0);
    report.bandwidth.figures.samplesBitsPerSecond = QList<double>(40, rateBitsPerSecond);
    report.roundTripsDownload = {{1000, 0.0}, {2000, roundTripMs}};
    MeasurementChart chart;
    QVERIFY(chart.showReport(report));
    const QList<QAbstractAxis *> vertical = chart.chart()->axes(Qt::Vertical);
    auto *rate = qobject_cast<QCategoryAxis *>(vertical.first());
    auto *roundTrip = qobject_cast<QCategoryAxis *>(vertical.last());
    const double rateTop = heightOf(rateBitsPerSecond / 1e6, rate);
    const double roundTripBottom = heightOf(0, roundTrip);
    QVERIFY2(rateTop <= MeasurementChart::rateBand.second, qPrintable(QString::number(rateTop)));
    QVERIFY(heightOf(0, rate) >= 0);
    QVERIFY(rateTop < roundTripBottom);
    QVERIFY(heightOf(roundTripMs, roundTrip) <= 1);

    const QDir shots(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    QVERIFY(shots.mkpath(QStringLiteral(".")));
    if (QByteArray(QTest::currentDataTag()) == "20 Mbit/s, 400 ms") {
        chart.resize(MeasurementChart::pngWidth, MeasurementChart::pngHeight);
        QVERIFY(chart.grab().save(shots.filePath(QStringLiteral("measurement-chart-bands.png"))));
    }
}
