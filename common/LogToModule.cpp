#include "common/LogToModule.h"

#include <LogSystem.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex registryMutex;
QHash<QString, int> moduleIds;
}

// The lock covers only the look-up or registration, never a log call.
int loggedModuleId(const QString &module)
{
    QMutexLocker locker(&registryMutex);
    auto it = moduleIds.constFind(module);
    if (it == moduleIds.constEnd())
        it = moduleIds.insert(module, LogSystem::getSysLogSystem()->registerLoggedModule(module));
    return it.value();
}

void logToModule(const QString &module, int level, const QString &text)
{
    const int moduleId = loggedModuleId(module);
    if (moduleId >= 0)
        LogSystem::getSysLogSystem()->logText(moduleId, static_cast<LogSystem::LogLevel>(level), text);
}
