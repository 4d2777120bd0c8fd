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

void ModuleLog::write(int level, const QString &text) const
{
    logToModule(name(), level, text);
}
