#include "LogDiagnoseEntity.h"
#include "SysLogger.h"

#include <algorithm>

namespace {
// Process-wide: one holder of control and the log system's state as it was
// when control was granted. Recursive so that an operation may be re-entered
// on the same thread while it logs.
std::recursive_mutex diagnoseMutex;
const LogDiagnoseEntity *controlHolder = nullptr;
SysLogger *savedLogger = nullptr;
int savedLogLevel = LogSystem::MajorWarning;
std::uint32_t savedModuleMask[LogSystem::maskWords];

const int granted = 0;
const int refused = -1;

LogSystem *logSystem() { return LogSystem::getSysLogSystem(); }

void announce(const char *text)
{
    logSystem()->log(0, LogSystem::MajorMsg, QString::fromLatin1(text));
}

// Runs `change` only for the holder of control.
template <typename Change>
int asHolder(const LogDiagnoseEntity *caller, Change change)
{
    std::lock_guard<std::recursive_mutex> diagnose(diagnoseMutex);
    if (controlHolder != caller)
        return refused;
    change();
    return granted;
}
}

LogDiagnoseEntity::LogDiagnoseEntity() = default;

LogDiagnoseEntity::~LogDiagnoseEntity()
{
    releaseLogControl();
}

int LogDiagnoseEntity::requestLogControl()
{
    std::lock_guard<std::recursive_mutex> diagnose(diagnoseMutex);
    if (controlHolder == this)
        return granted;
    if (controlHolder)
        return refused;

    controlHolder = this;
    LogSystem *system = logSystem();
    {
        std::lock_guard<std::mutex> state(system->stateMutex);
        savedLogger = system->logger;
        savedLogLevel = system->logLevel;
        std::copy(std::begin(system->moduleMask), std::end(system->moduleMask), savedModuleMask);
    }
    announce("Global log system diagnose control is granted!");
    return granted;
}

void LogDiagnoseEntity::releaseLogControl()
{
    std::lock_guard<std::recursive_mutex> diagnose(diagnoseMutex);
    if (controlHolder != this)
        return;

    LogSystem *system = logSystem();
    {
        // Under the output lock, so no message is on its way to the logger
        // being replaced.
        std::lock_guard<std::recursive_mutex> output(system->outputMutex);
        std::lock_guard<std::mutex> state(system->stateMutex);
        system->logger = savedLogger;
        system->logLevel = savedLogLevel;
        std::copy(std::begin(savedModuleMask), std::end(savedModuleMask), system->moduleMask);
    }
    controlHolder = nullptr;
    announce("Global log system diagnose control is released!");
}

int LogDiagnoseEntity::redirectLogger(SysLogger *logger)
{
    return asHolder(this, [logger] {
        announce("System Logger is redirected!");
        logSystem()->replaceLogger(logger);
    });
}

int LogDiagnoseEntity::restoreLogger()
{
    return asHolder(this, [] {
        logSystem()->replaceLogger(savedLogger);
        announce("System Logger is restored!");
    });
}

int LogDiagnoseEntity::setLogLevel(LogSystem::LogLevel level)
{
    return asHolder(this, [level] { logSystem()->setLogLevel(level); });
}

int LogDiagnoseEntity::getLogLevel()
{
    LogSystem *system = logSystem();
    std::lock_guard<std::mutex> state(system->stateMutex);
    return system->logLevel;
}

int LogDiagnoseEntity::enableModuleLog(int id)
{
    return asHolder(this, [id] { logSystem()->enableModuleLog(id); });
}

int LogDiagnoseEntity::disableModuleLog(int id)
{
    return asHolder(this, [id] { logSystem()->disableModuleLog(id); });
}

int LogDiagnoseEntity::setLogModuleMask(const unsigned int *mask)
{
    return asHolder(this, [mask] {
        LogSystem *system = logSystem();
        std::lock_guard<std::mutex> state(system->stateMutex);
        std::copy(mask, mask + LogSystem::maskWords, system->moduleMask);
    });
}

void LogDiagnoseEntity::getLogModuleMask(unsigned int *mask)
{
    LogSystem *system = logSystem();
    std::lock_guard<std::mutex> state(system->stateMutex);
    std::copy(std::begin(system->moduleMask), std::end(system->moduleMask), mask);
}

QStringList LogDiagnoseEntity::getRegisteredModules()
{
    return logSystem()->getRegisteredModules();
}
