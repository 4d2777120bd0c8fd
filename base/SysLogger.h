#ifndef SYSLOGGER_H
#define SYSLOGGER_H

#include "LogSystem.h"
#include "teskbase_export.h"

#include <QString>

// The abstract logger: receives each message that has passed the log
// system's filter, already formatted.
class TESKBASE_EXPORT SysLogger
{
public:
    SysLogger();
    virtual ~SysLogger();

    virtual void moduleRegistered(QString name, int id) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void log(int module, LogSystem::LogLevel level, QString text) = 0;

protected:
    friend class LogSystem;
    LogSystem *logSystem;
};

#endif
