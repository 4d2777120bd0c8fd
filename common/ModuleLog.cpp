#include "ModuleLog.h"

#include "common/LogToModule.h"

#include <LogSystem.h>

void ModuleLog::critical(const QString &text) const
{
    write(LogSystem::Critical, text);
}

void ModuleLog::major(const QString &text) const
{
    write(LogSystem::MajorMsg, text);
}

void ModuleLog::minor(const QString &text) const
{
    write(LogSystem::MinorMsg, text);
}

// Plain text goes to the log system as it is, under the id kept here.
void ModuleLog::write(int level, const QString &text) const
{
    const int moduleId = this->moduleId();
    if (moduleId >= 0)
        LogSystem::getSysLogSystem()->logText(moduleId, static_cast<LogSystem::LogLevel>(level), text);
}

// Two threads that meet here first both ask the registry, which answers
// both with the one id.
int ModuleLog::moduleId() const
{
    int known = id.load(std::memory_order_acquire);
    if (known == unregistered) {
        known = loggedModuleId(name());
        id.store(known, std::memory_order_release);
    }
    return known;
}
