#include "common/LogToModule.h"

#include <LogSystem.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex registryMutex;
QHash<QString, int> moduleIds;
LogSystem *logSystem = nullptr;

// Looks the module up, registering it on first use. The lock covers only
// this step, never the log call itself.
int moduleIdFor(const QString &module, LogSystem **system)
{
    QMutexLocker locker(&registryMutex);
    if (!logSystem)
        logSystem = LogSystem::getSysLogSystem();
    *system = logSystem;
    auto it = moduleIds.constFind(module);
    if (it == moduleIds.constEnd())
        it = moduleIds.insert(module, logSystem->registerLoggedModule(module));
    return it.value();
}
}

void logToModule(const QString &module, int level, const QString &text)
{
    LogSystem *system = nullptr;
    const int moduleId = moduleIdFor(module, &system);
    if (moduleId < 0)
        return;
    // The log system expands its text printf-style; doubled percent signs
    // bring the text through unchanged.
    QString escaped = text;
    escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
    system->log(moduleId, static_cast<LogSystem::LogLevel>(level), escaped);
}
