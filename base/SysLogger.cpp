#include "SysLogger.h"

SysLogger::SysLogger()
    : logSystem(nullptr)
{
}

SysLogger::~SysLogger() = default;
