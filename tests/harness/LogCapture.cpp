#include "LogCapture.h"

#include <QMutexLocker>

LogCapture::LogCapture(LogSystem::LogLevel threshold)
{
    LogSystem *system = LogSystem::getSysLogSystem();
    system->stopLog();
    system->setLogger(this);
    system->setLogLevel(threshold);
    system->startLog();
}

LogCapture::~LogCapture()
{
    LogSystem *system = LogSystem::getSysLogSystem();
    system->stopLog();
    system->setLogger(nullptr);
}

void LogCapture::log(int module, LogSystem::LogLevel level, QString text)
{
    const QStringList modules = logSystem->getRegisteredModules();
    QMutexLocker locker(&mutex);
    recorded.append({module >= 0 && module < modules.size() ? modules.at(module) : QString(), level, text});
}

QList<LogCapture::Line> LogCapture::lines() const
{
    QMutexLocker locker(&mutex);
    return recorded;
}

QList<LogCapture::Line> LogCapture::lines(const QString &module, const QString &prefix) const
{
    QList<Line> selected;
    const auto all = lines();
    for (const Line &line : all) {
        if (line.module == module && line.text.startsWith(prefix))
            selected.append(line);
    }
    return selected;
}

bool LogCapture::contains(const QString &module, int level, const QString &text) const
{
    const auto all = lines();
    for (const Line &line : all) {
        if (line.module == module && line.level == level && line.text == text)
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    QMutexLocker locker(&mutex);
    recorded.clear();
}
