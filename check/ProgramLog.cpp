#include "ProgramLog.h"

#include <AutoSerialFileLogger.h>

ProgramLog::ProgramLog(LogSystem *system)
    : system(system)
{
}

ProgramLog::~ProgramLog()
{
    stop();
}

void ProgramLog::start(const QString &filePattern)
{
    logger = std::make_unique<AutoSerialFileLogger>(filePattern);
    system->setLogger(logger.get());
    system->setLogLevel(threshold);
    system->startLog();
}

void ProgramLog::stop()
{
    if (!logger)
        return;
    system->stopLog();
    system->setLogger(nullptr);
    logger.reset();
}
