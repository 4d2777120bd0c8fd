#include "gui/DorselDiagnosisTool.h"
#include "report/Diagnosis.h"
#include "report/LogFolder.h"
#include "gui/ProgressWidget.h"
#include "report/ReportText.h"

#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>

#include "harness/AirFixture.h"
#include "harness/NetLab.h"

#include <QCheckBox>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

// The main window: its widget tree and initial texts, the overlay, and the
// watch on this machine's addresses. Runs in a private network namespace,
// since the window reads the addresses when it is built.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void widgetTree_data();
    void widgetTree();
    void layouts_data();
    void layouts();
    void sizesAndFonts_data();
    void sizesAndFonts();
    void styleSheets();
    void pictures();
    void portResultPalette();
    void overlayForm();

    void titleAndVersion_data();
    void titleAndVersion();
    void addressField_data();
    void addressField();
    void enterStartsTheCheck();

    void progressCoversNoResult_data();
    void progressCoversNoResult();
    void peerMeasurementShowsOverlay();
    void fitsASmallScreen();
    void copyAndFolderSayWhatTheyDid();

    void addressListsDiffer_data();
    void addressListsDiffer();
    void networkChangeRenewsDisplay();
    void watchNoticesNewAddress();

    void startRefused_data();
    void startRefused();

    void screenshots();
    void quickCheckOption();
    void airShownWithTheReport();
    void pastChecksListedAndOpened();

private:
    QTemporaryDir home;
};

namespace {

const QString noWifiText = QStringLiteral("Can not detect Wi-Fi information");
const QString bandStyle = QStringLiteral("background-color: rgb(207, 211, 223);");
const QString tableStyle = QStringLiteral("background-color: rgb(194, 194, 194);");
const QString cellStyle = QStringLiteral("background-color: rgb(255, 255, 255);");

// Looks in the form's widgets only: the overlay has a "label" and a
// "verticalLayout" of its own.
template <typename T = QWidget>
T *child(QWidget &window, const char *name)
{
    if (qstrcmp(name, "centralWidget") == 0)
        return qobject_cast<T *>(static_cast<QMainWindow &>(window).centralWidget());
    return static_cast<QMainWindow &>(window).centralWidget()->findChild<T *>(QLatin1String(name));
}

template <typename T = QWidget>
T *child(QWidget &window, const QString &name)
{
    return child<T>(window, name.toLatin1().constData());
}

QString labelText(QWidget &window, const char *name)
{
    QLabel *label = child<QLabel>(window, name);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

ProgressWidget *overlay(QWidget &window)
{
    return window.findChild<ProgressWidget *>();
}

QString overlayText(QWidget &window)
{
    QLabel *label = overlay(window)->findChild<QLabel *>(QStringLiteral("label"));
    return label ? label->text() : QString();
}

QStringList itemNames(QLayout *layout)
{
    QStringList names;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        names.append(item->widget() ? item->widget()->objectName() : QStringLiteral("<spacer>"));
    }
    return names;
}

} // namespace

// Checks the tests start and stop write their reports into this test's
// own documents folder.
void TestWindow::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
}

void TestWindow::widgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("text");

    auto row = [](const char *name, const char *cls, const char *parent, const QString &text = QString()) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << QString::fromLatin1(parent) << text;
    };
    row("centralWidget", "QWidget", "DorselDiagnosisTool");
    row("widget_5", "QWidget", "centralWidget");
    row("txVersion", "QLabel", "widget_5", QStringLiteral("V" DORSEL_PROJECT_VERSION));
    row("label", "QLabel", "centralWidget",
        QStringLiteral("Please key in the remote device IP and press Start to get Wi-Fi information"));
    row("widget_3", "QWidget", "centralWidget");
    row("widget_2", "QWidget", "widget_3");
    row("label_2", "QLabel", "widget_2", QStringLiteral("My IP address:"));
    row("txCurIp", "QLabel", "widget_2");
    row("label_3", "QLabel", "widget_2", QStringLiteral("Remote Device IP:"));
    row("txRemoteIp", "QLineEdit", "widget_2", QString()); // a plain field, empty
    row("cbPeersFound", "QComboBox", "widget_2");
    row("btnStart", "QPushButton", "widget_3", QStringLiteral("Start"));
    // Beside Start: measure each direction until its rate is steady.
    row("chkQuick", "QCheckBox", "widget_3", QStringLiteral("Quick check"));
    row("txAddressHint", "QLabel", "widget_2", DorselDiagnosisTool::durationText(40));
    row("ProgressWidget", "ProgressWidget", "centralWidget");
    // The results scroll under the address and the busy strip.
    row("aniTesting", "QLabel", "resultsArea");
    row("widget_4", "QWidget", "resultsArea");
    row("txVerdict", "VerdictLine", "widget_4");
    row("label_4", "QLabel", "widget_4", QStringLiteral("Network Information"));
    row("widget", "QWidget", "widget_4");
    row("label_5", "QLabel", "widget", QStringLiteral("Wi-Fi SSID"));
    row("txWifiInformation", "QLabel", "widget", noWifiText);
    row("label_6", "QLabel", "widget", QStringLiteral("Bandwidth"));
    row("txBandwidthResult", "QLabel", "widget");
    row("label_7", "QLabel", "widget", QStringLiteral("Port Available"));
    row("txPortResult", "QLabel", "widget", QStringLiteral("Waiting"));
    row("label_8", "QLabel", "widget", QStringLiteral("UPnP Available"));
    row("txUpnpResult", "QLabel", "widget", QStringLiteral("Waiting"));
}

void TestWindow::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, text);

    DorselDiagnosisTool window;
    QCOMPARE(window.objectName(), QStringLiteral("DorselDiagnosisTool"));
    QWidget *widget = child(window, name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), text);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(edit->text(), text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), text);
}

void TestWindow::layouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("horizontalSpacing");
    QTest::addColumn<int>("verticalSpacing");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("verticalLayout_2") << QStringLiteral("verticalLayout_2") << 6 << 6 << 11
        << QStringList{"widget_5", "label", "widget_3", "ProgressWidget", "resultsScroll"};
    QTest::newRow("horizontalLayout_2") << QStringLiteral("horizontalLayout_2") << 0 << 0 << 0
        << QStringList{"<spacer>", "txVersion"};
    QTest::newRow("horizontalLayout") << QStringLiteral("horizontalLayout") << 6 << 6 << 11
        << QStringList{"widget_2", "btnStart", "chkQuick"};
    QTest::newRow("gridLayout_2") << QStringLiteral("gridLayout_2") << 5 << 5 << 0
        << QStringList{"label_2", "txCurIp", "<empty>", "label_3", "txRemoteIp", "cbPeersFound",
                       "<empty>", "txAddressHint", "txAddressHint"};
    QTest::newRow("verticalLayout") << QStringLiteral("verticalLayout") << 6 << 6 << 20
        << QStringList{"label_4", "txVerdict", "widget", "checkDetails"};
    QTest::newRow("gridLayout") << QStringLiteral("gridLayout") << 0 << 2 << 2
        << QStringList{"label_5", "txWifiInformation", "label_6", "txBandwidthResult",
                       "label_7", "txPortResult", "label_8", "txUpnpResult"};
}

void TestWindow::layouts()
{
    QFETCH(QString, name);
    QFETCH(int, horizontalSpacing);
    QFETCH(int, verticalSpacing);
    QFETCH(int, margin);
    QFETCH(QStringList, items);

    DorselDiagnosisTool window;
    QLayout *layout = window.centralWidget()->findChild<QLayout *>(name);
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(margin, margin, margin, margin));
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        QCOMPARE(grid->horizontalSpacing(), horizontalSpacing);
        QCOMPARE(grid->verticalSpacing(), verticalSpacing);
        // Row by row, label on the left.
        QStringList byPosition;
        for (int row = 0; row < grid->rowCount(); ++row) {
            for (int column = 0; column < grid->columnCount(); ++column) {
                QLayoutItem *item = grid->itemAtPosition(row, column);
                byPosition.append(item ? item->widget()->objectName() : QStringLiteral("<empty>"));
            }
        }
        QCOMPARE(byPosition, items);
    } else {
        QCOMPARE(layout->spacing(), horizontalSpacing);
        QCOMPARE(itemNames(layout), items);
    }
}

void TestWindow::sizesAndFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("maximumSize");
    QTest::addColumn<int>("horizontalPolicy");
    QTest::addColumn<int>("verticalPolicy");
    QTest::addColumn<int>("pointSize"); // 0: the application's default
    QTest::addColumn<bool>("bold");

    const int unlimited = QWIDGETSIZE_MAX;
    const int preferred = QSizePolicy::Preferred;
    auto row = [&](const char *name, QSize max, int h, int v, int points, bool bold) {
        QTest::newRow(name) << QString::fromLatin1(name) << max << h << v << points << bold;
    };
    row("widget_5", QSize(unlimited, 20), preferred, preferred, 0, false);
    row("txVersion", QSize(unlimited, unlimited), preferred, preferred, 9, false);
    row("label", QSize(unlimited, 30), preferred, preferred, 14, false);
    row("widget_3", QSize(unlimited, unlimited), preferred, QSizePolicy::Fixed, 0, false);
    row("txCurIp", QSize(unlimited, 60), preferred, QSizePolicy::Fixed, 0, false);
    row("btnStart", QSize(200, unlimited), QSizePolicy::Expanding, QSizePolicy::Expanding, 14, true);
    row("aniTesting", QSize(unlimited, 200), preferred, preferred, 0, false);
    row("widget_4", QSize(unlimited, unlimited), preferred, QSizePolicy::Minimum, 0, false);
    row("label_4", QSize(unlimited, 21), preferred, preferred, 12, false);
    row("label_5", QSize(unlimited, unlimited), preferred, preferred, 0, true);
    row("txWifiInformation", QSize(unlimited, 30), preferred, preferred, 0, false);
    row("label_6", QSize(unlimited, unlimited), preferred, preferred, 0, true);
    row("txBandwidthResult", QSize(unlimited, 60), preferred, preferred, 0, false);
    row("label_7", QSize(unlimited, unlimited), preferred, preferred, 0, true);
    row("txPortResult", QSize(unlimited, unlimited), preferred, preferred, 0, false);
    row("label_8", QSize(unlimited, unlimited), preferred, preferred, 0, true);
    row("txUpnpResult", QSize(unlimited, 60), preferred, preferred, 0, false);
}

void TestWindow::sizesAndFonts()
{
    QFETCH(QString, name);
    QFETCH(QSize, maximumSize);
    QFETCH(int, horizontalPolicy);
    QFETCH(int, verticalPolicy);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);

    DorselDiagnosisTool window;
    QWidget *widget = child(window, name);
    QVERIFY(widget);
    QCOMPARE(widget->maximumSize(), maximumSize);
    QCOMPARE(int(widget->sizePolicy().horizontalPolicy()), horizontalPolicy);
    QCOMPARE(int(widget->sizePolicy().verticalPolicy()), verticalPolicy);
    QCOMPARE(widget->font().pointSize(), pointSize ? pointSize : QApplication::font().pointSize());
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(widget->font().family(), QApplication::font().family());
}

void TestWindow::styleSheets()
{
    DorselDiagnosisTool window;
    const QStringList band{"label_2", "txCurIp", "label_3", "widget_4"};
    for (const QString &name : band)
        QCOMPARE(child(window, name)->styleSheet(), bandStyle);
    QCOMPARE(child(window, "widget")->styleSheet(), tableStyle);
    const auto cells = child(window, "widget")->findChildren<QLabel *>();
    QCOMPARE(cells.size(), 8);
    for (QLabel *cell : cells)
        QCOMPARE(cell->styleSheet(), cellStyle);
    QCOMPARE(child(window, "centralWidget")->styleSheet(), QString());
    QCOMPARE(child<QLineEdit>(window, "txRemoteIp")->toolTip(), QStringLiteral("123"));
}

void TestWindow::pictures()
{
    DorselDiagnosisTool window;
    QLabel *illustration = child<QLabel>(window, "aniTesting");
    QCOMPARE(illustration->pixmap().size(), QSize(437, 202));
    QCOMPARE(illustration->alignment(), Qt::AlignCenter);

    QLabel *bandwidth = child<QLabel>(window, "txBandwidthResult");
    QCOMPARE(bandwidth->text(), QString());
    const QImage green(QStringLiteral(":/new/prefix1/images/bandwidth_green.png"));
    QCOMPARE(green.size(), QSize(16, 16));
    QCOMPARE(bandwidth->pixmap().toImage().convertToFormat(green.format()), green);

    for (const char *name : {"bandwidth_yello", "bandwidth_red"})
        QCOMPARE(QImage(QStringLiteral(":/new/prefix1/images/%1.png").arg(QLatin1String(name))).size(), QSize(16, 16));
}

void TestWindow::portResultPalette()
{
    DorselDiagnosisTool window;
    const QPalette palette = child(window, "txPortResult")->palette();
    QCOMPARE(palette.color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText), QColor(120, 120, 120));
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (auto role : {QPalette::Button, QPalette::Base, QPalette::Window})
            QCOMPARE(palette.color(group, role), QColor(Qt::white));
    }
}

// The busy strip keeps the overlay's look and texts, and takes its place in
// the layout under the address instead of covering the window.
void TestWindow::overlayForm()
{
    DorselDiagnosisTool window;
    ProgressWidget *progress = overlay(window);
    QVERIFY(progress);
    QCOMPARE(progress->parentWidget(), window.centralWidget());
    QVERIFY(!progress->isWindow());
    QVERIFY(progress->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(progress->minimumWidth(), 450);
    QCOMPARE(progress->minimumHeight(), ProgressWidget::fixedHeight);
    QCOMPARE(progress->maximumHeight(), ProgressWidget::fixedHeight);
    QVERIFY(progress->isHidden());

    auto *bar = progress->findChild<QProgressBar *>(QStringLiteral("bar"));
    QVERIFY(bar);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(!bar->isTextVisible());
    QCOMPARE(bar->minimumSize(), QSize(200, 25));
    QCOMPARE(bar->maximumSize(), QSize(50000, 25));

    auto *label = progress->findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(label->font().pointSize(), 12);
    QVERIFY(label->font().bold());
    QCOMPARE(label->font().family(), QStringLiteral("Microsoft Sans Serif"));
    QCOMPARE(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(label->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(Qt::white));

    // A long text is clipped; the strip keeps its height.
    progress->setText(QString(400, QLatin1Char('x')));
    progress->setDetail(QString(400, QLatin1Char('y')));
    progress->adjustSize();
    QCOMPARE(progress->height(), ProgressWidget::fixedHeight);
}

void TestWindow::titleAndVersion_data()
{
    QTest::addColumn<int>("links"); // 0: no test host, loopback only
    QTest::addColumn<QString>("addresses");

    QTest::newRow("no address") << 0 << QString();
    QTest::newRow("one address") << 1 << QStringLiteral("192.0.2.1");
    QTest::newRow("two addresses") << 2 << QStringLiteral("192.0.2.1\n198.51.100.1");
}

void TestWindow::titleAndVersion()
{
    QFETCH(int, links);
    QFETCH(QString, addresses);

    NetLab lab(1, qMax(links, 1));
    NETLAB_VERIFY(lab);
    std::unique_ptr<NetLab::Scope> inside;
    if (links > 0)
        inside = std::make_unique<NetLab::Scope>(lab, 0);

    DorselDiagnosisTool window;
    QCOMPARE(window.windowTitle(), QStringLiteral("WiFi Test Tool"));
    QCOMPARE(labelText(window, "txVersion"), QStringLiteral("V" DORSEL_PROJECT_VERSION));
    QCOMPARE(labelText(window, "txWifiInformation"), noWifiText);
    QCOMPARE(labelText(window, "txCurIp"), addresses);
}

// The address field shows what is typed, as typed; Start takes only an
// address the check takes, and the line under the field says why not.
void TestWindow::addressField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("startable");
    QTest::addColumn<QString>("hint"); // empty: how long a check takes

    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("full address") << QStringLiteral("192.168.100.200") << true << QString();
    QTest::newRow("short groups") << QStringLiteral("10.0.0.7") << true << QString();
    QTest::newRow("three groups") << QStringLiteral("10.0.0") << false << QStringLiteral("Invalid IP address!");
    QTest::newRow("letters") << QStringLiteral("ab1c.x2") << false << QStringLiteral("Invalid IP address!");
    QTest::newRow("own address") << QStringLiteral("192.0.2.1") << false << QStringLiteral("Can not test with self!");
    QTest::newRow("IPv6") << QStringLiteral("2001:db8::7") << false << QStringLiteral("IPv4 addresses only!");
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << false
                              << QStringLiteral("Can not test with a loopback address: it is this machine itself!");
}

void TestWindow::addressField()
{
    QFETCH(QString, typed);
    QFETCH(bool, startable);
    QFETCH(QString, hint);

    NetLab lab(1, 1);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    DorselDiagnosisTool window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLineEdit *edit = child<QLineEdit>(window, "txRemoteIp");
    QVERIFY(edit->inputMask().isEmpty());
    QCOMPARE(edit->text(), QString());
    QVERIFY(!child<QPushButton>(window, "btnStart")->isEnabled());
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    // Shown as typed: no blanks of a mask, no dots of its own.
    QCOMPARE(edit->text(), typed);
    QCOMPARE(edit->displayText(), typed);
    QCOMPARE(child<QPushButton>(window, "btnStart")->isEnabled(), startable);
    QLabel *line = child<QLabel>(window, "txAddressHint");
    QCOMPARE(line->text(), hint.isEmpty() ? DorselDiagnosisTool::durationText(40) : hint);
    QCOMPARE(line->palette().color(QPalette::WindowText) == QColor(Qt::red), !hint.isEmpty());
}

// Enter in the field starts the check, as Start does; while it runs, the
// field and Start wait, and Stop ends it.
void TestWindow::enterStartsTheCheck()
{
    NetLab lab(1, 1);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    DorselDiagnosisTool window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLineEdit *edit = child<QLineEdit>(window, "txRemoteIp");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("192.0.2.2"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(window.checkSequence().stage(), CheckSequence::Stage::Upnp);
    QVERIFY(overlay(window)->isVisible());
    QCOMPARE(overlayText(window), QStringLiteral("UPnP check..."));
    QVERIFY(!edit->isEnabled());
    QVERIFY(!child<QPushButton>(window, "btnStart")->isEnabled());
    auto *stop = overlay(window)->findChild<QPushButton *>(QStringLiteral("btnStop"));
    QVERIFY(stop && stop->isVisible());

    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(window.checkSequence().stage(), CheckSequence::Stage::Stopped);
    QVERIFY(overlay(window)->isHidden());
    QVERIFY(edit->isEnabled());
    QVERIFY(child<QPushButton>(window, "btnStart")->isEnabled());
    QVERIFY(window.verdict().isVisible());
    QCOMPARE(window.verdict().verdict().level, Verdict::Level::Failed);
    QCOMPARE(window.checkDetails().report().interrupted, true);
    QCOMPARE(labelText(window, "txUpnpResult"), QStringLiteral("Stopped"));
}

// While a check runs, the strip sits between the address and the results:
// it covers neither the result cells nor the past checks, at any size.
void TestWindow::progressCoversNoResult_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("default") << QSize();
    QTest::newRow("small") << QSize(587, 520);
    QTest::newRow("large") << QSize(1234, 777);
}

void TestWindow::progressCoversNoResult()
{
    QFETCH(QSize, size);

    DorselDiagnosisTool window;
    if (size.isValid())
        window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.startSendDataToClient(QStringLiteral("192.0.2.2"));
    ProgressWidget *progress = overlay(window);
    QTRY_VERIFY(progress->isVisible());
    const QRect strip(progress->mapTo(&window, QPoint(0, 0)), progress->size());
    for (const char *name : {"widget_4", "resultsScroll", "widget_3"}) {
        QWidget *other = child(window, name);
        const QRect area(other->mapTo(&window, QPoint(0, 0)), other->size());
        QVERIFY2(!strip.intersects(area), name);
    }
    // Under the address, as wide as the window's content.
    QVERIFY(strip.top() >= child(window, "widget_3")->geometry().bottom());
    QCOMPARE(progress->width(), window.centralWidget()->width() - 22);
}

void TestWindow::peerMeasurementShowsOverlay()
{
    NetLab lab(1, 1);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    DorselDiagnosisTool window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ProgressWidget *progress = overlay(window);
    auto *start = child<QPushButton>(window, "btnStart");
    auto *address = child<QLineEdit>(window, "txRemoteIp");
    address->setText(QStringLiteral("192.0.2.2"));
    QVERIFY(start->isEnabled() && address->isEnabled());

    window.startSendDataToClient(QStringLiteral("192.0.2.9"));
    QVERIFY(progress->isVisible());
    QCOMPARE(overlayText(window), QStringLiteral("Testing bandwidth width 192.0.2.9 ..."));
    QVERIFY(!start->isEnabled());
    QVERIFY(!address->isEnabled());
    // A peer's measurement is not this machine's to stop.
    QVERIFY(!progress->findChild<QPushButton *>(QStringLiteral("btnStop"))->isVisible());

    window.stopSendDataToClient();
    QVERIFY(progress->isHidden());
    QVERIFY(start->isEnabled());
    QVERIFY(address->isEnabled());
    QCOMPARE(overlayText(window), QStringLiteral("Testing bandwidth width 192.0.2.9 ..."));

    // A second measurement replaces the text.
    window.startSendDataToClient(QStringLiteral("198.51.100.3"));
    QCOMPARE(overlayText(window), QStringLiteral("Testing bandwidth width 198.51.100.3 ..."));
    QVERIFY(!start->isEnabled());
    window.stopSendDataToClient();

    // One that ends while this machine's own check runs gives the strip
    // back to the check, with Start still waiting for it.
    window.connectToServer();
    QCOMPARE(overlayText(window), QStringLiteral("UPnP check..."));
    window.startSendDataToClient(QStringLiteral("192.0.2.9"));
    window.stopSendDataToClient();
    QVERIFY(progress->isVisible());
    QCOMPARE(overlayText(window), QStringLiteral("UPnP check..."));
    QVERIFY(progress->detail().startsWith(QStringLiteral("Searching for the peer")));
    QVERIFY(!start->isEnabled());
    window.stopCheck();
    QVERIFY(progress->isHidden());
}

namespace {
// A report as long as a check's can be: every stage, both directions'
// figures with a chart, and many findings.
CheckReport longReport()
{
    CheckReport r;
    r.time = QDateTime::currentDateTime();
    r.peer = QStringLiteral("192.0.2.2");
    r.upnp = r.ports = r.bandwidthStage = {CheckReport::Outcome::Passed, 40000};
    r.mSearchReceived = r.notifyReceived = true;
    for (BandwidthResult *direction : {&r.bandwidth, &r.upload}) {
        direction->outcome = BandwidthResult::Outcome::Measured;
        direction->bitsPerSec = 20e6;
        direction->figures.samplesBitsPerSecond = QList<double>(40, 20e6);
    }
    for (int i = 0; i < 120; ++i)
        r.roundTripsDownload.append({i * 333.0, 400.0});
    for (int i = 0; i < 6; ++i)
        r.diagnosis << QStringLiteral("A finding of several lines, as the diagnosis writes them: what was seen, what "
                                      "it most likely means, and what to try first, then what to try next.");
    return r;
}
} // namespace

// The whole window fits a 1366x768 screen, a long report and its chart
// included: the results scroll instead of the window growing.
void TestWindow::fitsASmallScreen()
{
    DorselDiagnosisTool window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize before = window.size();
    QVERIFY(QMetaObject::invokeMethod(&window, "showCheckReport", Qt::DirectConnection, Q_ARG(CheckReport, longReport())));
    QTest::qWait(100);
    QCOMPARE(window.size(), before);
    // What the window needs at least, its frame aside, leaves room for a
    // title bar and a panel on a 768-pixel screen.
    QVERIFY2(window.minimumSizeHint().height() <= 600, qPrintable(QString::number(window.minimumSizeHint().height())));
    QVERIFY2(window.minimumSizeHint().width() <= 1366, qPrintable(QString::number(window.minimumSizeHint().width())));
    auto *scroll = child<QScrollArea>(window, "resultsScroll");
    QVERIFY(scroll);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // The chart is drawn tall enough to read.
    QVERIFY2(window.measurementChart().height() >= 250, qPrintable(QString::number(window.measurementChart().height())));
    QVERIFY(window.verdict().isVisible());
    const QDir shots(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    QVERIFY(shots.mkpath(QStringLiteral(".")));
    QVERIFY(window.grab().save(shots.filePath(QStringLiteral("window-long-report.png"))));
}

// Copy and open-folder say what they did; with nothing to open folders,
// the line names the folder.
void TestWindow::copyAndFolderSayWhatTheyDid()
{
    QTemporaryDir reports;
    DorselDiagnosisTool window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *details = window.findChild<CheckDetails *>(QStringLiteral("checkDetails"));
    QVERIFY(details);
    const CheckReport report = longReport();
    details->showReport(report, reports.path() + QLatin1Char('/'));
    QCOMPARE(details->status(), QString());

    QTest::mouseClick(details->findChild<QPushButton *>(QStringLiteral("btnCopyReport")), Qt::LeftButton);
    QCOMPARE(details->status(), CheckDetails::copiedText());
    QCOMPARE(QGuiApplication::clipboard()->text(), ReportText::of(report));

    // No file manager on the way: nothing can open the folder.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", reports.path().toUtf8());
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    QTest::mouseClick(details->findChild<QPushButton *>(QStringLiteral("btnOpenReportFolder")), Qt::LeftButton);
    QCOMPARE(details->status(), CheckDetails::folderText(reports.path() + QLatin1Char('/'), false));
    QVERIFY(details->status().endsWith(QDir::toNativeSeparators(reports.path())));
}

void TestWindow::addressListsDiffer_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("now");
    QTest::addColumn<bool>("differ");

    const QString a = QStringLiteral("192.0.2.1");
    const QString b = QStringLiteral("198.51.100.1");
    const QString c = QStringLiteral("203.0.113.1");
    QTest::newRow("same") << QStringList{a, b} << QStringList{a, b} << false;
    QTest::newRow("other order") << QStringList{a, b} << QStringList{b, a} << false;
    QTest::newRow("repetition") << QStringList{a, b} << QStringList{a, b, a} << false;
    QTest::newRow("both empty") << QStringList() << QStringList() << false;
    QTest::newRow("new address") << QStringList{a} << QStringList{a, b} << true;
    QTest::newRow("vanished address") << QStringList{a, b} << QStringList{b} << true;
    QTest::newRow("replaced address") << QStringList{a, b} << QStringList{a, c} << true;
    QTest::newRow("first address") << QStringList() << QStringList{a} << true;
    QTest::newRow("last address gone") << QStringList{a} << QStringList() << true;
    QTest::newRow("text, not value") << QStringList{a} << QStringList{QStringLiteral("192.0.2.01")} << true;
}

void TestWindow::addressListsDiffer()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, now);
    QFETCH(bool, differ);
    QCOMPARE(NetworkWatch::addressesDiffer(before, now), differ);
    QCOMPARE(NetworkWatch::addressesDiffer(now, before), differ);
}

void TestWindow::networkChangeRenewsDisplay()
{
    NetLab lab(1, 1);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    DorselDiagnosisTool window;
    QLabel *wifi = child<QLabel>(window, "txWifiInformation");
    QCOMPARE(labelText(window, "txCurIp"), QStringLiteral("192.0.2.1"));

    // No change: neither the addresses nor the SSID are shown anew.
    wifi->setText(QStringLiteral("stale"));
    window.networkChanged();
    QCOMPARE(wifi->text(), QStringLiteral("stale"));

    QVERIFY(lab.run(0, QStringLiteral("ip addr add 192.0.2.77/24 dev eth0")) == 0);
    window.networkChanged();
    QCOMPARE(labelText(window, "txCurIp"), QStringLiteral("192.0.2.1\n192.0.2.77"));
    QCOMPARE(wifi->text(), noWifiText);

    wifi->setText(QStringLiteral("stale"));
    QVERIFY(lab.run(0, QStringLiteral("ip addr del 192.0.2.77/24 dev eth0")) == 0);
    window.networkChanged();
    QCOMPARE(labelText(window, "txCurIp"), QStringLiteral("192.0.2.1"));
    QCOMPARE(wifi->text(), noWifiText);

    wifi->setText(QStringLiteral("stale"));
    QVERIFY(lab.run(0, QStringLiteral("ip link set eth0 down")) == 0);
    window.networkChanged();
    QCOMPARE(labelText(window, "txCurIp"), QString());
    QCOMPARE(wifi->text(), noWifiText);
}

void TestWindow::watchNoticesNewAddress()
{
    NetLab lab(1, 1);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    DorselDiagnosisTool window;
    QVERIFY(lab.run(0, QStringLiteral("ip addr add 192.0.2.88/24 dev eth0")) == 0);

    // The watch looks every 10 seconds, the first time 10 seconds after start.
    QTest::qWait(7000);
    QCOMPARE(labelText(window, "txCurIp"), QStringLiteral("192.0.2.1"));
    QTRY_COMPARE_WITH_TIMEOUT(labelText(window, "txCurIp"), QStringLiteral("192.0.2.1\n192.0.2.88"), 15000);
}

void TestWindow::startRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");

    const QString invalid = QStringLiteral("Invalid IP address!");
    QTest::newRow("empty field") << QString() << invalid;
    QTest::newRow("three groups") << QStringLiteral("192.0.2") << invalid;
    QTest::newRow("own address") << QStringLiteral("192.0.2.1") << QStringLiteral("Can not test with self!");
    QTest::newRow("own second address") << QStringLiteral("198.51.100.1") << QStringLiteral("Can not test with self!");
    QTest::newRow("own address, padded") << QStringLiteral("192.000.002.001") << QStringLiteral("Can not test with self!");
    QTest::newRow("loopback") << QStringLiteral("127.000.000.001")
                              << QStringLiteral("Can not test with a loopback address: it is this machine itself!");
    QTest::newRow("SSDP group") << QStringLiteral("239.255.255.250")
                                << QStringLiteral("Can not test with a multicast address: type the peer's own address!");
    QTest::newRow("IPv6") << QStringLiteral("::1") << QStringLiteral("IPv4 addresses only!");
    QTest::newRow("broadcast of the link") << QStringLiteral("192.0.2.255")
        << QStringLiteral("Can not test with the broadcast address of this machine's network: type the peer's own address!");
}

// What Start cannot check leaves Start disabled; Enter in the field still
// shows its warning, and leaves the window as it was.
void TestWindow::startRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, warning);

    NetLab lab(1, 2);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    DorselDiagnosisTool window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *address = child<QLineEdit>(window, "txRemoteIp");
    auto *start = child<QPushButton>(window, "btnStart");
    address->setFocus();
    address->setCursorPosition(0);
    QTest::keyClicks(address, typed);

    const QStringList results{"txUpnpResult", "txPortResult", "txBandwidthResult"};
    auto snapshot = [&] {
        QStringList state;
        for (const QString &name : results) {
            QLabel *label = child<QLabel>(window, name);
            state << label->text() << label->palette().color(QPalette::WindowText).name()
                  << QString::number(label->pixmap().cacheKey());
        }
        state << address->text() << QString::number(start->isEnabled()) << QString::number(overlay(window)->isVisible());
        return state;
    };
    const QStringList before = snapshot();

    QString shownText;
    QString shownTitle;
    QMessageBox::StandardButtons shownButtons;
    QTimer::singleShot(200, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shownText = box->text();
        shownTitle = box->windowTitle();
        shownButtons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    QVERIFY(!start->isEnabled());
    QTest::keyClick(address, Qt::Key_Return);

    QCOMPARE(shownText, warning);
    QCOMPARE(shownTitle, QString());
    QCOMPARE(shownButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(snapshot(), before);
    QCOMPARE(window.checkSequence().stage(), CheckSequence::Stage::Idle);
}

void TestWindow::screenshots()
{
    NetLab lab(1, 2);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    DorselDiagnosisTool window;
    child<QLineEdit>(window, "txRemoteIp")->setText(QStringLiteral("192.0.2.2"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QDir folder(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QImage idle = window.grab().toImage();
    QVERIFY(idle.save(folder.filePath(QStringLiteral("window-idle.png"))));
    QCOMPARE(idle.size(), window.size() * idle.devicePixelRatio());

    window.startSendDataToClient(QStringLiteral("192.0.2.2"));
    QTest::qWait(300); // let the busy bar move
    const QImage busy = window.grab().toImage();
    QVERIFY(busy.save(folder.filePath(QStringLiteral("window-overlay.png"))));
    // The overlay covers the form: the two pictures differ, and the files
    // hold what was grabbed.
    QVERIFY(busy != idle);
    QCOMPARE(QImage(folder.filePath(QStringLiteral("window-overlay.png"))).convertToFormat(busy.format()), busy);
}

// A check amid crowded 2.4 GHz air: the window tells the air in a line
// under the radios, and the networks around on demand.
void TestWindow::airShownWithTheReport()
{
    NetLab lab(1, 2);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    DorselDiagnosisTool window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    CheckReport report;
    report.time = QDateTime::currentDateTime();
    report.peer = QStringLiteral("192.0.2.2");
    report.upnp = report.ports = report.bandwidthStage = CheckReport::Stage{CheckReport::Outcome::Passed, 2100};
    report.bandwidth = BandwidthResult{BandwidthResult::Outcome::Measured, 18.4e6, {}};
    report.wifiAtStart = report.wifiAtEnd = AirFixture::crowdedFacts();
    report.air = AirFixture::crowdedAir();
    report.diagnosis = Diagnosis::explain(report);
    QVERIFY(QMetaObject::invokeMethod(&window, "showCheckReport", Q_ARG(CheckReport, report)));

    auto *air = child<QLabel>(window, "txAir");
    QVERIFY(air && air->isVisible());
    QVERIFY2(air->text().startsWith(QStringLiteral("Air: here channel 6 busy 62 %")), qPrintable(air->text()));
    const QDir shots(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    QVERIFY(shots.mkpath(QStringLiteral(".")));
    QVERIFY(window.grab().save(shots.filePath(QStringLiteral("window-air.png"))));
    QTest::mouseClick(child<QPushButton>(window, "btnNeighbours"), Qt::LeftButton);
    QVERIFY(child<QTreeWidget>(window, "lstNeighbours")->isVisible());
    QVERIFY(window.grab().save(shots.filePath(QStringLiteral("window-air-neighbours.png"))));
}

// Reports earlier checks left in the report folder are listed, newest
// first, and one opens in a read-only view of its text; a file that is no
// report is left out.
void TestWindow::pastChecksListedAndOpened()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
    const QString folder = LogFolder::documentsLogPath();
    QVERIFY(QDir().mkpath(folder));
    const auto write = [&folder](const QString &name, const QByteArray &data) {
        QFile file(folder + name);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    const QString tag = QLatin1String(LogFolder::fileTag);
    QVERIFY(write(tag + "report-261216-090507.json", R"({"time": "2026-12-16T09:05:07+01:00", "peer": "192.0.2.2",
        "passed": true, "bandwidth": {"figures": {"measurement": "measured", "bitsPerSecond": 2940000}}})"));
    QVERIFY(write(tag + "report-261216-090507.txt", "WiFi Test Tool report, 2026-12-16 09:05:07\nPeer: 192.0.2.2\n"));
    QVERIFY(write(tag + "report-261217-101500.json", R"({"time": "2026-12-17T10:15:00+01:00", "peer": "192.0.2.3",
        "passed": false, "bandwidth": {"figures": {"measurement": "failed", "bitsPerSecond": null}}})"));
    QVERIFY(write(tag + "report-261217-120000.json", "{\"time\": \"2026-12-17T12:00"));

    NetLab lab(1, 2);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    DorselDiagnosisTool window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *tabs = child<QTabWidget>(window, "tabsHistory");
    QVERIFY(tabs);
    // Before any check there is no chart, only the earlier checks, in the
    // picture's place.
    QCOMPARE(tabs->count(), 1);
    QVERIFY(tabs->isVisible());
    QVERIFY(!child(window, "aniTesting")->isVisible());
    QVERIFY(!window.measurementChart().isVisible());
    auto *list = child<QTreeWidget>(window, "pastChecksList");
    QVERIFY(list && list->isVisible());
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(QLatin1String(" | "));
    }
    QCOMPARE(rows, (QStringList{"2026-12-17 10:15 | 192.0.2.3 | not measured | failed",
                                "2026-12-16 09:05 | 192.0.2.2 | 2.94 Mbit/s | passed"}));

    const QDir shots(QStringLiteral(DORSEL_SCREENSHOT_DIR));
    QVERIFY(shots.mkpath(QStringLiteral(".")));
    QVERIFY(window.grab().save(shots.filePath(QStringLiteral("window-past-checks.png"))));

    list->setCurrentItem(list->topLevelItem(1));
    QTest::mouseClick(child<QPushButton>(window, "btnOpenPastReport"), Qt::LeftButton);
    auto *view = window.findChild<QDialog *>(QStringLiteral("pastReportView"));
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    auto *text = view->findChild<QPlainTextEdit *>();
    QVERIFY(text && text->isReadOnly());
    QCOMPARE(text->toPlainText(), QStringLiteral("WiFi Test Tool report, 2026-12-16 09:05:07\nPeer: 192.0.2.2\n"));
    QVERIFY(view->grab().save(shots.filePath(QStringLiteral("past-report-view.png"))));
    view->close();
}

// Quick check beside Start: off by default, it makes the check it starts
// measure until steady, and it cannot change while that check runs.
void TestWindow::quickCheckOption()
{
    NetLab lab(1);
    NETLAB_VERIFY(lab);
    NetLab::Scope inside(lab, 0);
    DorselDiagnosisTool window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *quick = child<QCheckBox>(window, "chkQuick");
    QVERIFY(!quick->isChecked());
    QVERIFY(quick->isEnabled());
    QTest::mouseClick(quick, Qt::LeftButton);
    QVERIFY(quick->isChecked());
    QTest::keyClicks(child<QLineEdit>(window, "txRemoteIp"), QStringLiteral("192.0.2.2"));
    QTest::mouseClick(child<QPushButton>(window, "btnStart"), Qt::LeftButton);
    QCOMPARE(window.checkSequence().stage(), CheckSequence::Stage::Upnp);
    QVERIFY(window.checkSequence().result().quick);
    QVERIFY(!quick->isEnabled());
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
