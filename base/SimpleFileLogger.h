#ifndef SIMPLEFILELOGGER_H
#define SIMPLEFILELOGGER_H

#include "FileBasedLogger.h"

// A file logger with one fixed file name.
class TESKBASE_EXPORT SimpleFileLogger : public FileBasedLogger
{
public:
    SimpleFileLogger(QString fileName, bool append);
    ~SimpleFileLogger() override;

    QString getFileName() override;

private:
    QString fileName;
};

#endif
