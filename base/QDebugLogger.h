#ifndef QDEBUGLOGGER_H
#define QDEBUGLOGGER_H

#include "SysLogger.h"

// Writes each message, in the file loggers' line format, to Qt's debug output.
class TESKBASE_EXPORT QDebugLogger : public SysLogger
{
public:
    QDebugLogger();

    void moduleRegistered(QString name, int id) override;
    void start() override;
    void stop() override;
    void log(int module, LogSystem::LogLevel level, QString text) override;
};

#endif
