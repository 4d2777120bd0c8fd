#include "RunProgram.h"

#include "cli/CommandLine.h"
#include "gui/DorselDiagnosisTool.h"
#include "gui/MeasurementChart.h"
#include "check/ProgramSession.h"
#include "cli/RunHeadless.h"
#include "common/DescriptorHeadroom.h"
#include "common/LocalNetwork.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QTextStream>

#include <cstdio>
#include <vector>

namespace {
const char *const desktopEntryName = "dorsel-diagnosis-tool";

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/dorsel-diagnosis-tool-%1.png").arg(size), QSize(size, size));
    return icon;
}

// Whether Qt can draw without a display here: its offscreen platform is
// installed apart from the library itself.
bool offscreenPlatformInstalled()
{
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                             + QStringLiteral("/platforms/libqoffscreen.so"));
}

// --check draws its report's chart off the screen when it can, whatever
// display there is or is not; else it checks all the same, without one.
int runCheckDrawingOffscreen(int argc, char *argv[], const CommandLine &line)
{
    if (!offscreenPlatformInstalled()) {
        QCoreApplication app(argc, argv);
        return runCheck(app, line);
    }
    static char platformOption[] = "-platform";
    static char offscreen[] = "offscreen";
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(platformOption);
    arguments.push_back(offscreen);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    QApplication app(count, arguments.data());
    return runCheck(app, line, &MeasurementChart::writePng);
}

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
}

int runProgram(int argc, char *argv[])
{
    // A service holds a descriptor per connection; the soft limit that
    // sessions and user units commonly start with (1024) is the first a
    // busy network reaches.
    DescriptorHeadroom::raiseSoftLimit();
    // Read before any application object exists: the headless modes must
    // not need a display.
    const CommandLine line = CommandLine::parse(argumentList(argc, argv), &localIpv4Networks);
    switch (line.mode) {
    case CommandLine::Mode::Help:
    case CommandLine::Mode::Version:
        QTextStream(stdout) << line.text;
        return 0;
    case CommandLine::Mode::Invalid:
        QTextStream(stderr) << line.text;
        return CommandLine::usageError;
    case CommandLine::Mode::Serve: {
        QCoreApplication app(argc, argv);
        return runServe(app, line);
    }
    case CommandLine::Mode::Check:
        return runCheckDrawingOffscreen(argc, argv, line);
    case CommandLine::Mode::Discover: {
        QCoreApplication app(argc, argv);
        return runDiscover(app, line);
    }
    case CommandLine::Mode::Window:
        break;
    }
    QApplication app(argc, argv);
    return runProgram(app, line.settings);
}

int runProgram(QApplication &app, const ServiceSettings &settings)
{
    app.setWindowIcon(applicationIcon());
    QGuiApplication::setDesktopFileName(QLatin1String(desktopEntryName));
    ProgramSession session(app);

    DorselDiagnosisTool window(settings);
    window.show();
    const int exitCode = app.exec();
    session.stopLogging();
    return exitCode;
}
