#include "LogSystem.h"
#include "SysLogger.h"

namespace {
const std::uint32_t allBits = 0xffffffffu;

bool validModuleId(int id) { return id >= 0 && id < LogSystem::maxModules; }
bool validLevel(int level) { return level >= LogSystem::Fatal && level <= LogSystem::DetailMsg; }
}

LogSystem::LogSystem()
    : lastModuleId(-1)
    , logger(nullptr)
    , logLevel(MajorWarning)
    , started(false)
    , inLoggerCall(false)
{
    for (std::uint32_t &word : moduleMask)
        word = allBits;
    registerLoggedModule(QStringLiteral("LogSystem"));
    enableModuleLog(0);
}

LogSystem *LogSystem::getSysLogSystem()
{
    // Created once, on first use from any thread, and never destroyed, so
    // that logging during static destruction stays safe.
    static LogSystem *const instance = new LogSystem;
    return instance;
}

int LogSystem::registerLoggedModule(QString name)
{
    std::unique_lock<std::mutex> state(stateMutex);
    const int existing = moduleNames.indexOf(name);
    if (existing >= 0)
        return existing;

    if (lastModuleId >= maxModules - 1) {
        state.unlock();
        dispatch(0, Error,
                 QStringLiteral("Too many modules in the log system, \"%1\" cannot be registered successfully!")
                     .arg(name));
        return -1;
    }

    moduleNames.append(name);
    const int id = ++lastModuleId;
    state.unlock();

    std::lock_guard<std::recursive_mutex> output(outputMutex);
    std::unique_lock<std::mutex> relock(stateMutex);
    SysLogger *current = logger;
    relock.unlock();
    if (current)
        current->moduleRegistered(name, id);
    return id;
}

QStringList LogSystem::getRegisteredModules()
{
    std::unique_lock<std::mutex> state(stateMutex);
    return moduleNames;
}

void LogSystem::enableModuleLog(int id)
{
    if (!validModuleId(id))
        return;
    std::unique_lock<std::mutex> state(stateMutex);
    moduleMask[id >> 5] |= (1u << (id & 31));
}

void LogSystem::disableModuleLog(int id)
{
    if (!validModuleId(id))
        return;
    std::unique_lock<std::mutex> state(stateMutex);
    moduleMask[id >> 5] &= ~(1u << (id & 31));
}

void LogSystem::enableAllLog()
{
    std::unique_lock<std::mutex> state(stateMutex);
    for (std::uint32_t &word : moduleMask)
        word = allBits;
}

void LogSystem::disableAllLog()
{
    std::unique_lock<std::mutex> state(stateMutex);
    for (std::uint32_t &word : moduleMask)
        word = 0;
}

void LogSystem::setLogLevel(LogLevel level)
{
    if (!validLevel(level))
        return;
    std::unique_lock<std::mutex> state(stateMutex);
    logLevel = level;
}

void LogSystem::setLogger(SysLogger *newLogger)
{
    // Replacing under the output lock means no message that has already
    // passed the filter can still be on its way to the old logger.
    std::lock_guard<std::recursive_mutex> output(outputMutex);
    std::unique_lock<std::mutex> state(stateMutex);
    if (started || newLogger == logger)
        return;
    logger = newLogger;
    state.unlock();
    if (newLogger)
        newLogger->logSystem = this;
}

void LogSystem::replaceLogger(SysLogger *newLogger)
{
    std::lock_guard<std::recursive_mutex> output(outputMutex);
    std::unique_lock<std::mutex> state(stateMutex);
    logger = newLogger;
}

void LogSystem::startLog()
{
    std::lock_guard<std::recursive_mutex> output(outputMutex);
    std::unique_lock<std::mutex> state(stateMutex);
    if (started || !logger)
        return;
    started = true;
    SysLogger *current = logger;
    state.unlock();
    current->start();
}

void LogSystem::stopLog()
{
    std::lock_guard<std::recursive_mutex> output(outputMutex);
    std::unique_lock<std::mutex> state(stateMutex);
    if (!started)
        return;
    started = false;
    SysLogger *current = logger;
    state.unlock();
    if (current)
        current->stop();
}

bool LogSystem::passes(int module, int level) const
{
    return started
        && module >= 0 && module <= lastModuleId
        && level >= 0
        && (moduleMask[module >> 5] & (1u << (module & 31))) != 0
        && level <= logLevel;
}

void LogSystem::log(int module, LogLevel level, QString format, ...)
{
    va_list args;
    va_start(args, format);
    log(module, level, format, args);
    va_end(args);
}

void LogSystem::log(int module, LogLevel level, QString format, va_list args)
{
    if (!accepts(module, level))
        return;
    // Formatting runs outside every lock so that threads format in parallel.
    // vasprintf reads its format as UTF-8; any other 8-bit form would turn
    // characters beyond ASCII into replacement characters.
    const QByteArray cformat = format.toUtf8();
    deliver(module, level, QString::vasprintf(cformat.constData(), args));
}

void LogSystem::logText(int module, LogLevel level, const QString &text)
{
    dispatch(module, level, text);
}

void LogSystem::dispatch(int module, LogLevel level, const QString &text)
{
    if (accepts(module, level))
        deliver(module, level, text);
}

bool LogSystem::accepts(int module, int level)
{
    std::unique_lock<std::mutex> state(stateMutex);
    return passes(module, level);
}

void LogSystem::deliver(int module, LogLevel level, const QString &text)
{
    std::lock_guard<std::recursive_mutex> output(outputMutex);
    if (inLoggerCall)
        return; // the logger logged from inside its own log()
    std::unique_lock<std::mutex> state(stateMutex);
    // Read again: the logger may have been stopped or replaced meanwhile.
    SysLogger *current = started ? logger : nullptr;
    state.unlock();
    if (!current)
        return;
    inLoggerCall = true;
    current->log(module, level, text);
    inLoggerCall = false;
}
