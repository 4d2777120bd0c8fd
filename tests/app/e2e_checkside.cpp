// The checking side of an end-to-end test as a program of its own: the
// whole program run (log file included) whose window checks the peer given
// as the first argument and is closed once the bandwidth stage has run for
// a few seconds. Prints "closing" and the time (ms since the epoch) just
// before it closes the window. With "--whole <picture.png>" after the
// address it lets the check run to its end instead, prints the three
// results, saves a picture of the window and closes it (a check by hand
// between two hosts).
//
// It opens sockets, so it runs only inside the lab host whose network
// namespace the test names in DORSEL_LAB_HOST (an inode number).
#include "gui/DorselDiagnosisTool.h"
#include "TestLength.h"
#include "app/RunProgram.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>

namespace {
const int pollMs = 200;
const int bandwidthRunMs = 4000;

bool inLabHost()
{
    struct stat own;
    const QByteArray host = qgetenv("DORSEL_LAB_HOST");
    return !host.isEmpty() && ::stat("/proc/thread-self/ns/net", &own) == 0
        && QByteArray::number(qulonglong(own.st_ino)) == host;
}

DorselDiagnosisTool *findWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<DorselDiagnosisTool *>(widget))
            return window;
    }
    return nullptr;
}

void closeInBandwidthStage(DorselDiagnosisTool *window)
{
    if (window->checkSequence().stage() != CheckSequence::Stage::Bandwidth) {
        QTimer::singleShot(pollMs, window, [window] { closeInBandwidthStage(window); });
        return;
    }
    QTimer::singleShot(bandwidthRunMs, window, [window] {
        std::printf("closing %lld\n", QDateTime::currentMSecsSinceEpoch());
        std::fflush(stdout);
        window->close();
    });
}
}

void closeAtTheEnd(DorselDiagnosisTool *window, const QString &picture)
{
    QObject::connect(&window->checkSequence(), &CheckSequence::finished, window, [window, picture] {
        for (const char *name : {"txUpnpResult", "txPortResult", "txBandwidthResult"}) {
            const QLabel *label = window->findChild<QLabel *>(QLatin1String(name));
            const QString shown = label->pixmap().isNull() ? label->text() : QStringLiteral("(picture)");
            std::printf("%s: %s\n", name, qPrintable(shown));
        }
        std::printf("measured: %.0f bit/s\n", window->checkSequence().result().bandwidth.bitsPerSec);
        window->grab().save(picture);
        std::fflush(stdout);
        window->close();
    });
}

int main(int argc, char *argv[])
{
    if (!inLabHost() || argc < 2) {
        std::fprintf(stderr, "usage: e2e_checkside <peer address>, inside the lab host named by DORSEL_LAB_HOST\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString peer = QString::fromLocal8Bit(argv[1]);
    const QString wholeCheckPicture = argc > 3 && qstrcmp(argv[2], "--whole") == 0 ? QString::fromLocal8Bit(argv[3]) : QString();
    QTimer::singleShot(0, [peer, wholeCheckPicture] {
        DorselDiagnosisTool *window = findWindow();
        if (!window) {
            QCoreApplication::exit(3);
            return;
        }
        window->findChild<QLineEdit *>(QStringLiteral("txRemoteIp"))->setText(peer);
        window->findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
        if (wholeCheckPicture.isEmpty())
            closeInBandwidthStage(window);
        else
            closeAtTheEnd(window, wholeCheckPicture);
    });
    return runProgram(app, TestLength::settings());
}
