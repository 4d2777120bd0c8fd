#ifndef LOGDIAGNOSEENTITY_H
#define LOGDIAGNOSEENTITY_H

#include "LogSystem.h"
#include "teskbase_export.h"

#include <QStringList>

class SysLogger;

// Lets one party at a time take over the process-wide log system for a
// diagnosis (threshold, module mask, logger) and give it back as it was.
// The party is the object; control and the saved state are process-wide.
// Operations that change the log system return 0 for the holder of control
// and -1 (changing nothing) for anyone else.
class TESKBASE_EXPORT LogDiagnoseEntity
{
public:
    LogDiagnoseEntity();
    ~LogDiagnoseEntity();
    LogDiagnoseEntity(const LogDiagnoseEntity &) = delete;
    LogDiagnoseEntity &operator=(const LogDiagnoseEntity &) = delete;

    int requestLogControl();
    void releaseLogControl();

    int redirectLogger(SysLogger *logger);
    int restoreLogger();

    int setLogLevel(LogSystem::LogLevel level);
    int getLogLevel();

    int enableModuleLog(int id);
    int disableModuleLog(int id);
    // Masks are eight 32-bit words; module id m is bit (m & 31) of word m >> 5.
    int setLogModuleMask(const unsigned int *mask);
    void getLogModuleMask(unsigned int *mask);

    QStringList getRegisteredModules();
};

#endif
